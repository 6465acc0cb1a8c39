#pragma once
// How many pseudo-threads may run at once (#MaxThreads).

inline int& MaxThreadsSetting() {
    static int limit = 10;
    return limit;
}
