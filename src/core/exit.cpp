#include "core/exit.h"

#include "core/exit_code_note.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <vector>

namespace {

OnExitRunner g_onExitRunner = nullptr;
bool g_onExitRunning = false;
bool g_soundPlayUsed = false;

struct RegisteredStep {
    int Stage;
    EndProcessStep Step;
};

constexpr int LastStage = int(EndStage::Count);  // steps without a fixed place

std::vector<RegisteredStep>& Steps() {
    static std::vector<RegisteredStep> steps;
    return steps;
}

// The tear-down as one list, fixed when the first EndProcess starts; `g_nextStep` is where
// a nested EndProcess goes on.
std::vector<RegisteredStep> g_order;
size_t g_nextStep = 0;
bool g_ending = false;

void PostQuitStep(int exitCode) { PostQuitMessage(exitCode); }

void CloseSoundDevice(int) {
    if (!g_soundPlayUsed) return;
    wchar_t answer[128] = {};
    mciSendStringW(L"status ZRB_PlayMe mode", answer, 128, nullptr);
    if (answer[0]) mciSendStringW(L"close ZRB_PlayMe", nullptr, 0, nullptr);
}

void BuildOrder() {
    g_order = Steps();
    // The built-in steps sit at the end of their stage.
    g_order.push_back({int(EndStage::MainWindow), PostQuitStep});
    g_order.push_back({int(EndStage::CleanupSoundPlay), CloseSoundDevice});
    std::stable_sort(g_order.begin(), g_order.end(),
                     [](const RegisteredStep& a, const RegisteredStep& b) { return a.Stage < b.Stage; });
}

}  // namespace

void SetOnExitRunner(OnExitRunner runner) { g_onExitRunner = runner; }

bool OnExitRoutineRunning() { return g_onExitRunning; }

void AddEndProcessStep(EndStage stage, EndProcessStep step) {
    if (step) Steps().push_back({int(stage), step});
}

void AddEndProcessStep(EndProcessStep step) {
    if (step) Steps().push_back({LastStage, step});
}

void NoteSoundPlayUsed() { g_soundPlayUsed = true; }

void RequestExit(ExitReason reason, bool mustEnd, int exitCode) {
    ScriptContext& script = Script();
    script.ExitReasonCode = reason;
    // An ExitApp inside the OnExit routine lands here with the routine marked as running.
    if (!script.ExitRoutineLabel || g_onExitRunning || !g_onExitRunner) EndProcess(exitCode);
    g_onExitRunning = true;
    const bool ran = g_onExitRunner(script.ExitRoutineLabel);
    // Still marked while ending, so that a destructor's ExitApp does not run the routine again.
    if (!ran) EndProcess(exitCode);
    g_onExitRunning = false;
    if (mustEnd) EndProcess(exitCode);
    // The routine did not exit: the exit is cancelled and the script goes on.
}

void EndProcess(int exitCode) {
    if (!g_ending) {
        g_ending = true;
        BuildOrder();
        g_nextStep = 0;
    }
    while (g_nextStep < g_order.size()) {
        const RegisteredStep step = g_order[g_nextStep++];
        // Exit code 2 means start-up failed or the process is unstable: nothing that may run
        // script code or touch objects.
        if (step.Stage == int(EndStage::ReleaseObjects) && exitCode == 2) continue;
        step.Step(exitCode);
    }
    WriteExitCodeNote(exitCode);
    ExitProcess(UINT(exitCode));
}
