/*
 * Carries out the Run, RunWait, RunAs, Process and Shutdown commands. Both run commands go through
 * RunProgram, which fills a launch request, starts the program and, for RunWait, waits on the
 * process handle for an exit code. The Process command turns its first word into a code and finds
 * its target through FindProcess, which walks a fresh system snapshot on each call; its two waits
 * repeat that walk from PumpUntil and pump messages in between. Results reach the script through
 * ErrorLevel, while a failed launch without UseErrorLevel and a refused shutdown return a failure.
 */
#include "commands/process_commands.h"
#include "base/messages.h"

#include <tlhelp32.h>

#include <cwchar>

#include "commands/launch_program.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/wait_condition.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// A process wait tests again about this often; fewer milliseconds than the margin left of a
// time-out end the wait.
constexpr int ProcessPollMs = 100;
constexpr uint32_t TimeoutMarginMs = 6;

// The tool-help functions are looked up by name so that the program starts without them.
struct ToolHelp {
    using Snapshot = HANDLE(WINAPI*)(DWORD, DWORD);
    using Walk = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32W);
    Snapshot CreateSnapshot = nullptr;
    Walk First = nullptr;
    Walk Next = nullptr;
};

// The lookup is tried once, since looked is set before it. A function that was not found stays
// null, so callers must test the pointers, as FindProcess does.
const ToolHelp& ToolHelpFunctions() {
    static ToolHelp functions;
    static bool looked = false;
    if (!looked) {
        looked = true;
        if (HMODULE kernel = GetModuleHandleW(L"kernel32")) {
            functions.CreateSnapshot =
                reinterpret_cast<ToolHelp::Snapshot>(reinterpret_cast<void*>(GetProcAddress(kernel, "CreateToolhelp32Snapshot")));
            functions.First = reinterpret_cast<ToolHelp::Walk>(reinterpret_cast<void*>(GetProcAddress(kernel, "Process32FirstW")));
            functions.Next = reinterpret_cast<ToolHelp::Walk>(reinterpret_cast<void*>(GetProcAddress(kernel, "Process32NextW")));
        }
    }
    return functions;
}

// Returns a pointer into path itself, just past the last slash of either kind. A text without
// slashes comes back whole, and one that ends in a slash gives an empty text.
const wchar_t* FileNamePart(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    return name;
}

// Process Wait and WaitClose look for the process about every ProcessPollMs (a snapshot of
// every process is too costly for each pump tick); a negative `timeoutMs` waits for ever.
// True when the condition came to hold.
template <typename Condition>
bool PumpUntil(Condition done, int64_t timeoutMs) {
    // Unsigned subtraction from this start gives the right elapsed time even when the tick count
    // wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        // The condition is tested before the clock, so a time-out of 0 still gets one test.
        if (done()) return true;
        if (timeoutMs >= 0) {
            const uint32_t elapsed = GetTickCount() - start;
            // When 995 of 1000 ms have gone, the 5 left are below the margin and the wait ends.
            // The first comparison must come first, since the subtraction would wrap once elapsed
            // had passed the time-out.
            if (elapsed >= timeoutMs || uint32_t(timeoutMs) - elapsed < TimeoutMarginMs) return false;
        }
        MessagePump(ProcessPollMs, PumpMode::Wait);
    }
}

// Seconds with fractions, or none (-1) when the text is empty.
int64_t TimeoutFromSeconds(const ScriptLine* line, int index) {
    if (ArgLength(line, index) == 0) return -1;
    const double seconds = TextToFloat(ArgText(index));
    // Written as a negation so that a NaN would land here too, along with zero and negative
    // numbers.
    if (!(seconds > 0)) return 0;
    const double ms = seconds * 1000;
    // The cap keeps the conversion to int64_t in range, as a larger double could make it
    // undefined. A text of 0.5 gives 500.
    return ms > 9.0e15 ? int64_t(9.0e15) : int64_t(ms);
}

// The options text asks failures to go to ErrorLevel instead of ending the thread.
bool HasUseErrorLevel(const wchar_t* options) {
    const size_t needle = wcslen(L"UseErrorLevel");
    for (const wchar_t* p = options; *p; ++p)
        if (_wcsnicmp(p, L"UseErrorLevel", needle) == 0) return true;
    return false;
}

bool ProcessHasEnded(HANDLE process) {
    DWORD code = 0;
    // A failed query counts as ended, so a wait cannot go on for ever over a handle that gives no
    // answer.
    return !GetExitCodeProcess(process, &code) || code != STILL_ACTIVE;
}

enum ProcessCmd : int { ProcessInvalid = 0, ProcessExist = 1, ProcessClose = 2, ProcessPriority = 3, ProcessWait = 4, ProcessWaitClose = 5 };

int ParseProcessCmd(const wchar_t* word) {
    static constexpr struct { const wchar_t* Word; int Code; } words[] = {
        {L"Exist", ProcessExist}, {L"Close", ProcessClose}, {L"Priority", ProcessPriority},
        {L"Wait", ProcessWait}, {L"WaitClose", ProcessWaitClose},
    };
    for (const auto& row : words)
        if (WordEquals(word, row.Word)) return row.Code;
    return ProcessInvalid;
}

// Takes a letter in either case. Anything else, the terminator of an empty text included, gives 0,
// which makes Process Priority stop before it opens the process.
DWORD PriorityClassOf(wchar_t letter) {
    switch (towupper(letter)) {
        case L'A': return ABOVE_NORMAL_PRIORITY_CLASS;
        case L'B': return BELOW_NORMAL_PRIORITY_CLASS;
        case L'H': return HIGH_PRIORITY_CLASS;
        case L'L': return IDLE_PRIORITY_CLASS;
        case L'N': return NORMAL_PRIORITY_CLASS;
        case L'R': return REALTIME_PRIORITY_CLASS;
        default: return 0;
    }
}

bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // not all privileges assigned is a success code
    // The last error is read above, before CloseHandle could change it.
    CloseHandle(token);
    return enabled;
}

}  // namespace

DWORD FindProcess(const wchar_t* text, std::wstring* name) {
    if (name) name->clear();
    const ToolHelp& tools = ToolHelpFunctions();
    if (!tools.CreateSnapshot || !tools.First || !tools.Next || !text) return 0;
    const bool isId = *text && IsPureInteger(text, false);
    const DWORD wantedId = isId ? DWORD(TextToInteger(text)) : 0;
    HANDLE snapshot = tools.CreateSnapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof(entry);
    DWORD found = 0;
    for (BOOL more = tools.First(snapshot, &entry); more; more = tools.Next(snapshot, &entry)) {
        const wchar_t* exeName = FileNamePart(entry.szExeFile);
        // A numeric text is compared as a name too, so "1234" finds process 1234 or an executable
        // file called just that, whichever the snapshot lists first. Of several processes with one
        // name, the first listed wins.
        if ((isId && entry.th32ProcessID == wantedId) || _wcsicmp(exeName, text) == 0) {
            found = entry.th32ProcessID;
            if (name) *name = exeName;
            break;
        }
    }
    CloseHandle(snapshot);
    return found;
}

namespace {

// Run and RunWait: RunWait waits for the program and puts its exit code in ErrorLevel.
enum class RunWaits : bool { No, Yes };

ExecResult RunProgram(ScriptLine* line, RunWaits waits) {
    const bool wait = waits == RunWaits::Yes;
    const wchar_t* options = ArgText(2);
    const bool useErrorLevel = HasUseErrorLevel(options);
    // The texts are copied: threads that run during the wait expand lines of their own.
    const std::wstring target = ArgText(0);
    const std::wstring workingDir = ArgText(1);
    const std::wstring stateWord = options;
    HANDLE process = nullptr;
    LaunchRequest request;
    request.Action = target.c_str();
    request.WorkingDir = workingDir.c_str();
    request.StateWord = stateWord.c_str();
    request.DisplayErrors = !useErrorLevel;
    request.UpdateLastError = useErrorLevel;
    request.AllowRunAs = true;
    // Only RunWait asks for the handle, and it must close it after the wait; Run passes null and
    // has nothing to close.
    request.ProcessHandle = wait ? &process : nullptr;
    request.PidVar = line->ArgCount >= 4 ? ArgVariable(3) : nullptr;
    const bool started = LaunchProgram(request);
    if (!started) {
        if (!useErrorLevel) return ExecResult::Fail;  // reported
        AssignErrorLevelText(L"ERROR");
        return ExecResult::Ok;
    }
    if (!wait) {
        // After a successful start, Run sets ErrorLevel only when UseErrorLevel was given; RunWait
        // below sets it either way.
        if (useErrorLevel) AssignErrorLevelText(L"0");
        return ExecResult::Ok;
    }
    if (!process) {
        // A document handed to a program that was already running: nothing to wait for.
        SetErrorLevelNumber(0);
        return ExecResult::Ok;
    }
    (void)WaitForCondition([process] { return ProcessHasEnded(process); }, -1, line);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // The cast makes exit codes with the top bit set negative: 0xFFFFFFFF becomes -1.
    SetErrorLevelNumber(int32_t(code));
    return ExecResult::Ok;
}

}  // namespace

ExecResult RunCommand(ScriptLine* line) { return RunProgram(line, RunWaits::No); }
ExecResult RunWaitCommand(ScriptLine* line) { return RunProgram(line, RunWaits::Yes); }

ExecResult RunAsCommand(ScriptLine*) {
    // The three texts are kept in the object that RunAsSettings returns by reference; nothing is
    // checked or started here.
    RunAsCredentials& credentials = RunAsSettings();
    credentials.User = ArgText(0);
    credentials.Password = ArgText(1);
    credentials.Domain = ArgText(2);
    return ExecResult::Ok;
}

ExecResult ProcessCommand(ScriptLine* line) {
    const int cmd = ParseProcessCmd(ArgText(0));
    if (cmd == ProcessInvalid)
        return ReportThreadError(line, Msg::Param1Invalid, ArgText(0));
    // Copied because the waits below pump messages, and other script threads may then expand lines
    // of their own.
    const std::wstring which = ArgText(1);
    switch (cmd) {
        case ProcessExist:
            SetErrorLevelNumber(which.empty() ? GetCurrentProcessId() : FindProcess(which.c_str()));
            return ExecResult::Ok;
        case ProcessClose: {
            // An empty name is not taken as this program itself here, unlike in Exist and
            // Priority.
            const DWORD id = FindProcess(which.c_str());
            HANDLE process = id ? OpenProcess(PROCESS_TERMINATE, FALSE, id) : nullptr;
            if (!process) {
                AssignErrorLevelText(L"0");
                return ExecResult::Ok;
            }
            SetErrorLevelNumber(TerminateProcess(process, 0) ? id : 0);
            CloseHandle(process);
            return ExecResult::Ok;
        }
        case ProcessPriority: {
            const DWORD priorityClass = PriorityClassOf(ArgText(2)[0]);
            const DWORD id = which.empty() ? GetCurrentProcessId() : FindProcess(which.c_str());
            // An unknown letter and an unknown process both leave the handle null, and the script
            // sees the same ErrorLevel 0 for either.
            HANDLE process = priorityClass && id ? OpenProcess(PROCESS_SET_INFORMATION, FALSE, id) : nullptr;
            if (!process) {
                AssignErrorLevelText(L"0");
                return ExecResult::Ok;
            }
            SetErrorLevelNumber(SetPriorityClass(process, priorityClass) ? id : 0);
            CloseHandle(process);
            return ExecResult::Ok;
        }
        case ProcessWait:
        case ProcessWaitClose: {
            const int64_t timeoutMs = TimeoutFromSeconds(line, 2);
            // Each poll stores its result in id, so the last one remains after a time-out: 0 when
            // Wait found nothing, or the identifier still found when WaitClose gave up.
            DWORD id = 0;
            if (cmd == ProcessWait) {
                (void)PumpUntil([&] { return (id = FindProcess(which.c_str())) != 0; }, timeoutMs);
                SetErrorLevelNumber(id);
            } else if (PumpUntil([&] { return (id = FindProcess(which.c_str())) == 0; }, timeoutMs)) {
                AssignErrorLevelText(L"0");
            } else {
                SetErrorLevelNumber(id);
            }
            return ExecResult::Ok;
        }
    }
    return ExecResult::Ok;
}

ExecResult ShutdownCommand(ScriptLine* line) {
    // The flags go to ExitWindowsEx as given. The privilege has to be enabled before that call,
    // because Windows refuses a shutdown or restart without it.
    const UINT flags = UINT(ArgToInteger(line, 0));
    // A refused request ends the thread without a message.
    if (!EnableShutdownPrivilege()) return ExecResult::Fail;
    if (!ExitWindowsEx(flags, 0)) return ExecResult::Fail;
    return ExecResult::Ok;
}
