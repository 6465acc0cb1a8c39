// Test-only runtime: loads the packed script like the real one and prints the line list
// the loader built (commands, arguments, their kinds and load-time values) instead of
// running it.
#include <windows.h>

#include "app/startup.h"
#include "base/std_streams.h"
#include "support/line_dump.h"

namespace {

int PrintLines() {
    std::wstring dump = DumpLines();
    WriteStdOut(dump.c_str(), int(dump.size()));
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    SetAfterLoadHook(PrintLines);
    return ProgramMain(instance);
}
