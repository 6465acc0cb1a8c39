#include "core/startup.h"

#include <shellapi.h>

#include "core/command_line.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "core/script_identity.h"
#include "loader/load_script.h"
#include "loader/reader.h"

namespace {

HINSTANCE g_instance = nullptr;
CRITICAL_SECTION g_processLock;  // guards the compiled-pattern cache
std::vector<std::wstring> g_parameters;
AfterLoadHook g_afterLoadHook = nullptr;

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

}  // namespace

const std::vector<std::wstring>& ScriptParameters() { return g_parameters; }

void SetAfterLoadHook(AfterLoadHook hook) { g_afterLoadHook = hook; }

int ProgramMain(HINSTANCE instance) {
    g_instance = instance;
    InitializeCriticalSection(&g_processLock);
    ReadInitialWorkingDir();

    CommandLine commandLine = ParseCommandLine(SystemArguments());
    StartupFlags& flags = Flags();
    flags.RestartFlag = commandLine.Restart;
    flags.ForceFlag = commandLine.Force;
    flags.ErrorStdOut = commandLine.ErrorStdOut;
    Script().StartedAsRestart = commandLine.Restart;
    g_parameters = std::move(commandLine.Parameters);

    EstablishScriptIdentity();
    // The ancestor dialect reads its text differently; its thread defaults join with the
    // thread settings.
    ResetLexicalSettings(Script().LegacyDialect);

    if (LoadScript() < 0) EndProcess(2);
    if (g_afterLoadHook) EndProcess(g_afterLoadHook());

    // Single-instance handling, the main window, hotkeys and the auto-execute section
    // join here as their subsystems arrive; a script with nothing to run ends now.
    flags.ScriptIsRunning = true;
    RequestExit(ExitReason::Exit, false, 0);
    return 0;
}
