// Test-only runtime: loads the packed script like the real one, but routes the reader's
// output to a recorder and prints what it recorded instead of running anything.
#include <windows.h>

#include "app/startup.h"
#include "base/std_streams.h"
#include "loader/load_script.h"
#include "support/recording_targets.h"

namespace {

RecordingTargets g_recorder;

int PrintRecord() {
    std::wstring dump = g_recorder.Dump();
    WriteStdOut(dump.c_str(), int(dump.size()));
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    g_recorder.RecordLineNumbers = true;
    OverrideReaderTargets(&g_recorder);
    SetAfterLoadHook(PrintRecord);
    return ProgramMain(instance);
}
