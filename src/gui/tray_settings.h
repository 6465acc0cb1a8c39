#pragma once
// Whether the tray icon is created at start-up (#NoTrayIcon).

inline bool& NoTrayIconSetting() {
    static bool noIcon = false;
    return noIcon;
}
