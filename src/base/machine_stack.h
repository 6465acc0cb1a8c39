#pragma once
// How much machine stack is left on the main thread, which runs every script thread.
// Script recursion (functions, Gosub, lines nested inside lines) is bounded only by this
// stack; the executor checks it before going one level deeper, so that running out is a
// reported error instead of a crash.
#include <cstdint>

// A script that recursed too deep, whichever way it recursed, is told Msg::RecursionLimit.

// The address below which the main thread's stack counts as exhausted: its lowest address
// plus the reserve that one more level and an error dialog need. Set before main runs.
extern uintptr_t MainStackLimit;

// Checked on every level the executor enters, so it costs a comparison and no call.
inline bool MachineStackIsLow() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < MainStackLimit; }
