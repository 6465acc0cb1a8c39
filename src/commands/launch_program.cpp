/*
 * Starts a program, document or system verb in up to two steps. LaunchProgram first looks for a
 * system verb; without one it tries to create the process directly, and with one, or when plain
 * creation fails, it asks the shell. Under RunAs credentials there is no second step: the launch
 * succeeds directly or is refused. Successful starts end in Started, which settles the handle, the
 * process identifier and the last error, while failures go through Refuse, which reports them if
 * the request wants that. The credentials are one shared object reached through RunAsSettings.
 */
#include "commands/launch_program.h"
#include "base/chars.h"

#include <shellapi.h>

#include <cwchar>

#include "core/error_report.h"
#include "base/text_builder.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/option_words.h"
#include "values/script_var.h"

namespace {

constexpr size_t MaxActionChars = 16384;
// Applies to the file and the parameters separately, so that two long texts still leave room in
// the 2048-character message for the rest of it.
constexpr size_t LaunchTextCut = 400;

constexpr const wchar_t* SystemVerbs[] = {L"find", L"explore", L"open", L"edit", L"print", L"properties"};

// Searched in this order, not by position: ".exe" anywhere wins over an earlier ".bat".
constexpr const wchar_t* LaunchExtensions[] = {
    L".exe ", L".exe\"", L".bat ", L".bat\"", L".com ", L".com\"", L".cmd ", L".cmd\"", L".hta ", L".hta\"",
};

// Wine's shell copies the file it is given, together with the folder it resolves it in, into
// fixed buffers of about a thousand characters and overruns them with a longer text (the
// process then dies). Under Wine a longer shell file is refused as too long instead.
constexpr size_t WineShellTextLimit = 900;

bool RunningUnderWine() {
    // Looked up once and remembered. Wine's ntdll exports this function and that of Windows does
    // not.
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool ShellCanTake(const std::wstring& file, const wchar_t* workingDir) {
    if (!RunningUnderWine()) return true;
    // Without a working directory the current one counts, and its length as returned includes the
    // terminator. Example: a file of 600 with a folder of 299 makes 899 and passes; a folder of
    // 300 reaches the limit and is refused.
    size_t folder = workingDir ? wcslen(workingDir) : GetCurrentDirectoryW(0, nullptr);
    return file.size() + folder < WineShellTextLimit;
}


// Gives the offset of the first match, or npos when there is none.
size_t FindNoCase(const std::wstring& text, const wchar_t* needle) {
    const size_t length = wcslen(needle);
    if (text.size() < length) return std::wstring::npos;
    for (size_t i = 0; i + length <= text.size(); ++i)
        if (_wcsnicmp(text.c_str() + i, needle, length) == 0) return i;
    return std::wstring::npos;
}

std::wstring SystemMessageText(DWORD error) {
    // Starts zeroed, so an error code without a system message gives an empty string. Inserts are
    // ignored because no arguments are supplied for them.
    wchar_t text[1024] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   DWORD(sizeof(text) / sizeof(text[0])), nullptr);
    return text;
}

void NoteError(const LaunchRequest& request, DWORD error) {
    // May run twice in one launch: the error of a failed direct creation is noted first, then
    // replaced by the shell's error, or by 0 in Started.
    if (request.UpdateLastError) CurrentThread().LastError = int32_t(error);
}

// The result is false in each case, so that callers can report and leave in a single return
// statement.
bool Refuse(const LaunchRequest& request, const wchar_t* message, const wchar_t* detail = nullptr) {
    if (request.DisplayErrors) (void)ReportLineError(CurrentLine(), message, ErrorKind::Error, detail);
    return false;
}

void AppendCut(TextBuilder& out, const std::wstring& text) {
    out.Append(text.c_str(), LaunchTextCut);
    if (text.size() > LaunchTextCut) out.Append(L"...");
}

// The process has started: its handle goes to the caller or is closed, its identifier to
// the output variable.
bool Started(const LaunchRequest& request, HANDLE process, DWORD processId) {
    // Shell starts pass 0 as the identifier, which leaves the variable as empty as LaunchProgram
    // made it.
    if (request.PidVar && processId) (void)request.PidVar->AssignInteger(processId);
    if (request.UpdateLastError) CurrentThread().LastError = 0;
    // A caller that asked for the handle owns it from here and must close it; it can be null after
    // a shell start.
    if (request.ProcessHandle) *request.ProcessHandle = process;
    else if (process) CloseHandle(process);
    return true;
}

}  // namespace

RunAsCredentials& RunAsSettings() {
    // One instance for the whole process. The reference is writable, so a change made through it
    // applies to later launches.
    static RunAsCredentials credentials;
    return credentials;
}

// The whole word must match: "open" is a verb, "open.exe" is not.
bool IsSystemVerb(const std::wstring& word) {
    for (const wchar_t* verb : SystemVerbs)
        if (_wcsicmp(word.c_str(), verb) == 0) return true;
    return false;
}

void SplitShellAction(const std::wstring& action, std::wstring& file, std::wstring& params) {
    file = action;
    params.clear();
    for (const wchar_t* extension : LaunchExtensions) {
        // Example: for "C:\my app.exe" /s with its quotes, the match is at 10 and end moves from
        // 14 to 15 to take in the quote. The file is the quoted path and the parameters are /s.
        const size_t at = FindNoCase(action, extension);
        if (at == std::wstring::npos) continue;
        // The file takes the extension, and the closing quote when one follows it.
        size_t end = at + 4;
        if (action[end] == L'"') ++end;
        // The closing quote was the last character: file already holds the whole action and params
        // is empty.
        if (end >= action.size()) return;
        file = action.substr(0, end);
        size_t start = end + 1;  // past the cutting character (the blank after the file)
        // After a closing quote the parameters may follow without a blank, as in "a.exe"/s; their
        // first character must not be skipped then.
        if (action[end] != L' ' && action[end] != L'\t') start = end;
        while (start < action.size() && IsBlank(action[start])) ++start;
        params = action.substr(start);
        return;
    }
}

bool LaunchProgram(const LaunchRequest& request) {
    // Both outputs are cleared before anything can fail, so the caller never sees values left from
    // an earlier launch.
    if (request.ProcessHandle) *request.ProcessHandle = nullptr;
    if (request.PidVar) (void)request.PidVar->AssignText();
    const std::wstring action = request.Action ? request.Action : L"";
    if (action.empty()) return true;
    if (action.size() > MaxActionChars) return Refuse(request, ThreadExitText(Msg::LaunchStringTooLong), L"");
    // Null and empty differ: an empty but non-null Params still means that Action is the file
    // alone and is not to be split.
    const bool haveParams = request.Params != nullptr;
    const std::wstring params = haveParams ? request.Params : L"";
    const wchar_t* workingDir = request.WorkingDir && *request.WorkingDir ? request.WorkingDir : nullptr;

    std::wstring verb, target;
    if (haveParams) {
        // With separate parameters the verb must be the entire action, and the parameters then
        // name its target.
        if (IsSystemVerb(action)) {
            verb = action;
            target = params;
        }
    } else {
        // Otherwise the first word is tested, quoted or not. Example: print C:\a.txt has wordEnd 5
        // and its target starts at 6. An unclosed quote makes everything after it the word.
        size_t wordStart = 0, wordEnd;
        if (action[0] == L'"') {
            wordStart = 1;
            wordEnd = action.find(L'"', 1);
            if (wordEnd == std::wstring::npos) wordEnd = action.size();
        } else {
            wordEnd = 0;
            while (wordEnd < action.size() && !IsBlank(action[wordEnd])) ++wordEnd;
        }
        const std::wstring word = action.substr(wordStart, wordEnd - wordStart);
        if (IsSystemVerb(word)) {
            verb = word;
            size_t rest = wordEnd < action.size() ? wordEnd + 1 : wordEnd;
            while (rest < action.size() && IsBlank(action[rest])) ++rest;
            target = action.substr(rest);
        }
    }

    const bool runAs = request.AllowRunAs && RunAsSettings().InForce();
    const int showState = request.StateWord && *request.StateWord ? ParseRunWindowState(request.StateWord) : SW_SHOWNORMAL;
    // The credentials are used by direct creation only, and a verb needs the shell, so the two
    // cannot be combined.
    if (runAs && !verb.empty())
        return Refuse(request, ThreadExitText(Msg::RunAsNoSystemVerbs));

    if (verb.empty()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = WORD(showState);
        // A string of its own, because CreateProcessW may write into the command line it is given.
        std::wstring commandLine = haveParams ? action + L' ' + params : action;
        PROCESS_INFORMATION process = {};
        if (runAs) {
            using LogonCreate = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                              LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
            // The call is looked up at run time, so its absence becomes an error report instead of
            // stopping the program from loading.
            HMODULE advapi = LoadLibraryW(L"advapi32");
            if (!advapi) return Refuse(request, ThreadExitText(Msg::RunAsNoAdvapi));
            auto createWithLogon = reinterpret_cast<LogonCreate>(
                reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithLogonW")));
            if (!createWithLogon) return Refuse(request, ThreadExitText(Msg::RunAsNoLogonCall));
            const RunAsCredentials& who = RunAsSettings();
            if (!createWithLogon(who.User.c_str(), who.Domain.c_str(), who.Password.c_str(), LOGON_WITH_PROFILE,
                                 nullptr, commandLine.data(), 0, nullptr, workingDir, &startup, &process)) {
                // Read at once, before another call can replace it.
                const DWORD error = GetLastError();
                NoteError(request, error);
                const std::wstring text = SystemMessageText(error);
                return Refuse(request, ThreadExitText(Msg::RunAsLaunchError),
                              text.c_str());
            }
            // Only the process handle is passed on; the thread handle would otherwise leak.
            CloseHandle(process.hThread);
            return Started(request, process.hProcess, process.dwProcessId);
        }
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workingDir, &startup,
                           &process)) {
            CloseHandle(process.hThread);
            return Started(request, process.hProcess, process.dwProcessId);
        }
        // Not a program (or not found as one): the shell is tried next, and only its failure
        // is shown.
        NoteError(request, GetLastError());
    }

    std::wstring file, shellParams;
    SHELLEXECUTEINFOW shell = {};
    shell.cbSize = sizeof(shell);
    // The first flag makes the shell return a process handle, which Started then owns or passes
    // on. The second suppresses the shell's own error boxes, since failures are reported below.
    shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    shell.lpDirectory = workingDir;
    shell.nShow = showState;
    if (!verb.empty()) {
        file = target;
        shell.lpVerb = verb.c_str();
        // The properties dialog comes from the item's shortcut menu handler, which the shell
        // consults only with this flag.
        if (_wcsicmp(verb.c_str(), L"properties") == 0) shell.fMask |= SEE_MASK_INVOKEIDLIST;
    } else if (haveParams) {
        file = action;
        shellParams = params;
    } else {
        SplitShellAction(action, file, shellParams);
    }
    // The structure only points into file, shellParams and verb, so these must stay unchanged
    // until the call is over.
    shell.lpFile = file.c_str();
    shell.lpParameters = shellParams.empty() ? nullptr : shellParams.c_str();
    bool shellStarted = false;
    if (ShellCanTake(file, workingDir)) shellStarted = ShellExecuteExW(&shell);
    else SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (shellStarted) return Started(request, shell.hProcess, 0);

    const DWORD error = GetLastError();
    NoteError(request, error);
    if (!request.DisplayErrors) return false;
    // Static, so the text outlives this call; the next reported failure overwrites it.
    static wchar_t text[2048];
    TextBuilder out(text, sizeof(text) / sizeof(text[0]));
    out.Append(MessageText(Msg::LaunchFailed)).Append(L"\nAction: <");
    AppendCut(out, file);
    out.Append(L">");
    if (!verb.empty()) out.Append(L"\nVerb: <").Append(verb.c_str()).Append(L">");
    out.Append(L"\nParams: <");
    AppendCut(out, shellParams);
    out.Append(L">\n\n").Append(ThreadExitSentence + 2);  // the sentence on a line of its own
    const std::wstring systemText = SystemMessageText(error);
    return Refuse(request, out.Text(), systemText.c_str());
}
