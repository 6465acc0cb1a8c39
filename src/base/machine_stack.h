#pragma once
// How much machine stack is left on the main thread, which runs every script thread.
// Script recursion (functions, Gosub, lines nested inside lines) is bounded only by this
// stack; the executor checks it before going one level deeper, so that running out is a
// reported error instead of a crash.

// A script that recursed too deep, whichever way it recursed, is told Msg::RecursionLimit.

// True when less than the reserve that one more level and an error dialog need is left.
bool MachineStackIsLow();
