#pragma once
// Process-wide settings of the keyboard and mouse hooks.
#include <cstdint>

struct HookSettings {
    bool ForceKeyboardHook = false;  // #InstallKeybdHook
    bool ForceMouseHook = false;     // #InstallMouseHook
    int KeyHistorySize = 40;         // 0 disables the key history
    uint8_t MenuMaskKey = 0x11;      // sent to stop a lone Alt or Win from opening menus
};

inline HookSettings& HookConfig() {
    static HookSettings settings;
    return settings;
}
