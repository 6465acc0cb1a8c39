#include "base/machine_stack.h"

#include <windows.h>

#include <cstddef>

namespace {

// What one more level of the executor may use (a line, its expression, a call) plus what
// reporting the error takes: the error dialog runs on this same stack.
constexpr uintptr_t StackReserveBytes = 256 * 1024;

// The lowest address of the calling thread's stack reservation (the stack grows down to it).
uintptr_t StackLimitOfThisThread() {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(__builtin_frame_address(0), &info, sizeof(info))) return 0;
    return reinterpret_cast<uintptr_t>(info.AllocationBase) + StackReserveBytes;
}

}  // namespace

// Static initialisation runs on the main thread, the one that runs the script.
uintptr_t MainStackLimit = StackLimitOfThisThread();
