/*
 * Looks up two user32 functions on the first call and returns the same table from then on; a
 * pointer stays null where the export is absent, so test it before calling.
 */
#include "windows/layered_windows.h"

const LayeredWindowCalls& LayeredCalls() {
    static const LayeredWindowCalls calls = [] {
        LayeredWindowCalls found;
        if (HMODULE user32 = GetModuleHandleW(L"user32")) {
            found.Set = reinterpret_cast<decltype(found.Set)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
            found.Get = reinterpret_cast<decltype(found.Get)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetLayeredWindowAttributes")));
        }
        return found;
    }();
    return calls;
}
