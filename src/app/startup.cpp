#include "clipboard/clipboard.h"
#include "input/mouse_actions.h"
#include "app/startup.h"

#include <shellapi.h>

#include "app/command_line.h"
#include "app/system_vars.h"
#include "app/time_vars.h"
#include "core/exit.h"
#include "core/exit_code_note.h"
#include "core/script_context.h"
#include "app/script_identity.h"
#include "app/single_instance.h"
#include "app/event_wiring.h"
#include "hotkeys/hotkey_apply.h"
#include "hotkeys/hotkey_firing.h"
#include "events/scheduler.h"
#include "gui/gui_windows.h"
#include "gui/main_window.h"
#include "gui/script_menus.h"
#include "events/message_pump.h"
#include "core/thread_limits.h"
#include "events/thread_state.h"
#include "events/thread_vars.h"
#include "exec/exec_vars.h"
#include "gui/tray_icon.h"
#include "hotkeys/hotkey_vars.h"
#include "input/hook.h"
#include "exec/execute_lines.h"
#include "loader/load_script.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "objects/object.h"
#include "objects/regex.h"
#include "values/error_level.h"
#include "values/script_var.h"
#include "windows/window_commands.h"

namespace {

HINSTANCE g_instance = nullptr;
CRITICAL_SECTION g_processLock;  // guards the compiled-pattern cache
std::vector<std::wstring> g_parameters;
AfterLoadHook g_afterLoadHook = nullptr;

// How long the auto-execute section runs before events may interrupt it.
constexpr int32_t AutoExecUninterruptibleMs = 100;

std::vector<std::wstring> SystemArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

void ReadInitialWorkingDir() {
    wchar_t* dir = Flags().InitialWorkingDir;
    DWORD length = GetCurrentDirectoryW(261, dir);
    if (length == 0 || length > 260) dir[0] = L'\0';
}

// Parameter n goes to the global variable "n", the count to "0".
ExecResult CreateParameterVariables() {
    for (size_t i = 0; i < g_parameters.size(); ++i) {
        const std::wstring name = std::to_wstring(i + 1);
        ScriptVar* var = ResolveVariable(name.c_str(), name.size(), ScopeRequest::GlobalOnly);
        if (!var || var->AssignText(g_parameters[i].c_str(), ptrdiff_t(g_parameters[i].size())) != ExecResult::Ok) return ExecResult::Fail;
    }
    ScriptVar* count = ResolveVariable(L"0", 1, ScopeRequest::GlobalOnly);
    return count ? count->AssignInteger(int64_t(g_parameters.size())) : ExecResult::Fail;
}

// The first script thread. The script ends after it unless something keeps it resident.
bool RunAutoExecute() {
    if (!AllocateThreadStack(MaxThreadsSetting())) return false;
    ScriptContext& script = Script();
    ThreadState& thread = CurrentThread();
    ExecResult result = ExecResult::Ok;
    StartAutoExecuteTimers(script.FirstLine != nullptr);
    if (script.FirstLine) {
        // Events wait until the section has run a while (or run its first lines).
        thread.Interruptible = 0;
        thread.InterruptStartTime = GetTickCount();
        thread.UninterruptibleMs = AutoExecUninterruptibleMs;
        script.AutoExecRunning = true;
        ++ThreadCount();
        ExecutionPacing& pacing = Pacing();
        pacing.LinesSinceRest = 0;
        pacing.LastRestTime = pacing.LastPeekTime = GetTickCount();
        result = ExecuteLines(script.FirstLine, ExecMode::UntilReturn);
        --ThreadCount();
        StopAutoExecuteTimer();
        script.AutoExecRunning = false;
    }

    // The section's settings become the defaults of every later thread; its run-time
    // state does not.
    ForgetRunState(thread);
    thread.LastFoundWindow = nullptr;
    DefaultThreadState() = thread;
    thread.UninterruptibleMs = 0;
    thread.TimersEnabled = 1;
    thread.IsCritical = 0;
    thread.Priority = INT32_MIN;  // any event may interrupt the idle state
    if (ScriptVar* errorLevel = ErrorLevelVar()) (void)errorLevel->AssignText(L"0", 1);

    if (!IsScriptPersistent()) RequestExit(result == ExecResult::Fail ? ExitReason::Error : ExitReason::Exit, false, 0);
    return true;
}

// Other programs may then bring their windows to the front when asked; the setting is not
// written to the user profile.
void DisableForegroundLockTimeout() {
    DWORD timeout = 0;
    if (SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0) && timeout)
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
}

}  // namespace

const std::vector<std::wstring>& ScriptParameters() { return g_parameters; }

void SetAfterLoadHook(AfterLoadHook hook) { g_afterLoadHook = hook; }

void RegisterBuiltInVariables() {
    RegisterThreadVariables();
    RegisterExecVariables();
    RegisterTrayVariables();
    RegisterGuiVariables();
    RegisterMenuVariables();
    RegisterHotkeyVariables();
    RegisterTimeVariables();
    RegisterSystemVariables();
}

int ProgramMain(HINSTANCE instance) {
    g_instance = instance;
    TakeExitCodeNoteRequest();
    InitializeCriticalSection(&g_processLock);
    AddEndProcessStep(EndStage::CleanupProcessLock, [](int) { DeleteCriticalSection(&g_processLock); });
    ReadInitialWorkingDir();

    CommandLine commandLine = ParseCommandLine(SystemArguments());
    StartupFlags& flags = Flags();
    flags.RestartFlag = commandLine.Restart;
    flags.ForceFlag = commandLine.Force;
    flags.ErrorStdOut = commandLine.ErrorStdOut;
    Script().StartedAsRestart = commandLine.Restart;
    g_parameters = std::move(commandLine.Parameters);

    EstablishScriptIdentity();
    // The ancestor dialect reads its text differently and has thread defaults of its own.
    ResetLexicalSettings(Script().LegacyDialect);
    ResetThreadDefaults(Script().LegacyDialect);
    InstallObjectModel();
    InstallRegexFunctions();
    RegisterClipboard();
    InstallMouseActions();
    RegisterBuiltInVariables();

    if (LoadScript() < 0) EndProcess(2);
    if (g_afterLoadHook) EndProcess(g_afterLoadHook());
    // The settings the directives left are what every thread starts from.
    DefaultThreadState() = CurrentThread();
    if (CreateParameterVariables() != ExecResult::Ok) EndProcess(2);

    // Hotkeys make the script persistent, which the single-instance check asks.
    InstallHotkeys();
    InstallHookKeyState();
    HandleSingleInstance();
    DisableForegroundLockTimeout();
    InstallEventLoop();
    InstallWindowSearch();
    InstallGuiWindows();
    InstallScriptMenus();
    if (!CreateMainWindow()) EndProcess(2);
    InstallExecutorHooks();
    ApplyAllHotkeys();
    flags.ScriptIsRunning = true;
    if (!RunAutoExecute()) EndProcess(2);
    // A persistent script stays resident until an exit is requested.
    MessagePump(PumpRestMs, PumpMode::Idle);
    WriteExitCodeNote(0);
    return 0;
}
