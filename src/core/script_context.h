#pragma once
// The one loaded-script object and the process-wide start-up flags.
// Each group of fields names the module that writes it; everyone else only reads.
#include <cstdint>
#include <vector>

struct ScriptLine;
struct ScriptLabel;

enum class ExitReason : int {
    None = 0,
    InternalFailure = 1,
    Error = 2,
    WindowDestroyed = 3,
    Logoff = 4,
    Shutdown = 5,
    QuitMessage = 6,
    WindowClosed = 7,
    Menu = 8,
    Exit = 9,
    Reload = 10,
    Single = 11,
};

enum class SingleInstanceMode : int { Unset = 0, Prompt = 1, Force = 2, Ignore = 3, Off = 4 };

struct ScriptContext {
    // Identity and start-up (core/startup, core/script_identity).
    const wchar_t* ExePath = nullptr;
    const wchar_t* ScriptDir = nullptr;
    const wchar_t* ScriptName = nullptr;
    const wchar_t* ScriptFullPath = nullptr;
    const wchar_t* QuotedExePath = nullptr;
    const wchar_t* ExeDir = nullptr;
    bool StartedAsRestart = false;
    bool LegacyDialect = false;
    bool HasCustomIcon = false;   // set by the reader
    bool AutoExecRunning = false;
    ExitReason ExitReasonCode = ExitReason::None;
    ScriptLabel* ExitRoutineLabel = nullptr;
    ScriptLabel* EndLabel = nullptr;
    std::vector<const wchar_t*> FileNames;  // index 0 is the script itself

    // Reader position (loader/reader); error reporting attributes load errors to it.
    uint32_t ReadingLineNumber = 0;
    uint16_t ReadingFileIndex = 0;
    ScriptLine* PendingErrorLine = nullptr;
    bool AutoExecOpen = false;  // a Return goes before the first hotkey or hotstring label

    // The line list (loader/line construction).
    ScriptLine* FirstLine = nullptr;
    ScriptLine* LastLine = nullptr;
    uint32_t LineCount = 0;
};

ScriptContext& Script();

// Process-wide start-up flags (core/startup; ErrorStdOut and PersistentFlag also by directives).
struct StartupFlags {
    bool RestartFlag = false;
    bool ForceFlag = false;
    bool ErrorStdOut = false;
    bool PersistentFlag = false;
    bool ScriptIsRunning = false;
    bool MainWindowEnabled = false;  // the script allows the main window and its views (script menus)
    SingleInstanceMode SingleInstance = SingleInstanceMode::Unset;
    wchar_t InitialWorkingDir[261] = {};
};

StartupFlags& Flags();
