#include "base/machine_stack.h"

#include <windows.h>

#include <cstddef>

namespace {

// What one more level of the executor may use (a line, its expression, a call) plus what
// reporting the error takes: the error dialog runs on this same stack.
constexpr size_t StackReserveBytes = 256 * 1024;

// The lowest address of the main thread's stack reservation (the stack grows down to it).
const char* g_stackBottom = nullptr;

const char* StackBottom(const char* here) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(here, &info, sizeof(info))) return nullptr;
    return static_cast<const char*>(info.AllocationBase);
}

}  // namespace

bool MachineStackIsLow() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!g_stackBottom) {
        g_stackBottom = StackBottom(here);
        if (!g_stackBottom) return false;
    }
    return size_t(here - g_stackBottom) < StackReserveBytes;
}
