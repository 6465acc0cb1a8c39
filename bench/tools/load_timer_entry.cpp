// Benchmark-only runtime: loads the packed script like the real one, prints how long the
// loading took in milliseconds (measured inside the process, so that the process start and
// Wine's own work are not counted) and ends without running anything.
#include <windows.h>

#include <cstdio>

#include "app/startup.h"
#include "base/std_streams.h"

namespace {

LARGE_INTEGER g_start;

int PrintLoadTime() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const double ms = double(now.QuadPart - g_start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    wchar_t text[64];
    const int length = _snwprintf(text, 63, L"%.3f\n", ms);
    WriteStdOut(text, length);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Everything before loading (command line, script identity) is counted too: it is small.
    QueryPerformanceCounter(&g_start);
    SetAfterLoadHook(PrintLoadTime);
    return ProgramMain(instance);
}
