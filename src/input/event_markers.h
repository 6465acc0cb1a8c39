#pragma once
// The values every keyboard and mouse event the program synthesises carries in its extra-info
// field, so that the hooks of every instance recognise and ignore them. Fixed constants,
// the same in every build; three consecutive values, so one range test finds them all.
#include <cstdint>

constexpr uintptr_t InternalEventMarker = 0xFFC3D44Du;  // modifier and helper keys of the program itself
constexpr uintptr_t ScriptEventMarker = 0xFFC3D44Eu;    // keys and clicks a script asked for
constexpr uintptr_t ReplayEventMarker = 0xFFC3D44Fu;    // a suppressed key given back to the system

inline bool IsProgramEvent(uintptr_t extraInfo) {
    return extraInfo - InternalEventMarker <= ReplayEventMarker - InternalEventMarker;
}
