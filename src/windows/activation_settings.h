#pragma once
// Window activation always uses the forceful method (#WinActivateForce).

inline bool& WinActivateForceSetting() {
    static bool force = false;
    return force;
}
