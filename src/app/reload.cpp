// Reload: a new copy of the program started with "/restart" replaces this one. The script
// parameters of this copy are not passed on.
#include <windows.h>

#include <cwchar>
#include <string>

#include "core/error_report.h"
#include "core/exit.h"
#include "base/text_builder.h"
#include "exec/execute_lines.h"

namespace {

constexpr size_t LaunchTextCut = 400;

// The failure report of a program launch: file and parameters each cut to 400 characters.
void ReportLaunchFailure(const wchar_t* action, const wchar_t* params, DWORD error) {
    wchar_t systemText[1024] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, systemText,
                   sizeof(systemText) / sizeof(systemText[0]), nullptr);
    static wchar_t text[2048];
    TextBuilder out(text, sizeof(text) / sizeof(text[0]));
    out.Append(L"Failed attempt to launch program or document:\nAction: <").Append(action, LaunchTextCut);
    if (wcslen(action) > LaunchTextCut) out.Append(L"...");
    out.Append(L">\nParams: <").Append(params, LaunchTextCut);
    if (wcslen(params) > LaunchTextCut) out.Append(L"...");
    out.Append(L">\n\nThe current thread will exit.");
    (void)ReportLineError(CurrentLine(), out.Text(), ErrorKind::Error, systemText);
}

}  // namespace

bool RestartProgram(bool displayErrors) {
    const wchar_t* action = Script().QuotedExePath ? Script().QuotedExePath : L"";
    const wchar_t* params = L"/restart";
    // The process is created directly: the program's own file needs no shell lookup.
    std::wstring commandLine = std::wstring(action) + L' ' + params;
    const wchar_t* workingDir = Flags().InitialWorkingDir[0] ? Flags().InitialWorkingDir : nullptr;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workingDir, &startup,
                        &process)) {
        if (displayErrors) ReportLaunchFailure(action, params, GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
