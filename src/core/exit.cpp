#include "core/exit.h"

#include <windows.h>

#include <vector>

namespace {

OnExitRunner g_onExitRunner = nullptr;
bool g_onExitRunning = false;

std::vector<EndProcessStep>& EndSteps() {
    static std::vector<EndProcessStep> steps;
    return steps;
}

}  // namespace

void SetOnExitRunner(OnExitRunner runner) { g_onExitRunner = runner; }

void AddEndProcessStep(EndProcessStep step) { EndSteps().push_back(step); }

void RequestExit(ExitReason reason, bool mustEnd, int exitCode) {
    ScriptContext& script = Script();
    script.ExitReasonCode = reason;
    if (!script.ExitRoutineLabel || g_onExitRunning || !g_onExitRunner) EndProcess(exitCode);
    g_onExitRunning = true;
    bool ran = g_onExitRunner(script.ExitRoutineLabel);
    g_onExitRunning = false;
    if (!ran || mustEnd) EndProcess(exitCode);
    // The routine did not exit: the exit is cancelled and the script goes on.
}

void EndProcess(int exitCode) {
    // Exit code 2 means start-up failed or the process is unstable: skip the steps that may
    // run script code or touch objects.
    for (EndProcessStep step : EndSteps()) step(exitCode);
    PostQuitMessage(exitCode);
    ExitProcess(UINT(exitCode));
}
