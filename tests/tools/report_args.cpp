// Test helper: a program for Run and RunWait to start. It reports what it received to the
// script that started it and exits with the code it is given.
//
//   report_args.exe CODE [ARGS...]
//
// The report goes to the starting script's main window (class "Zorbin", owned by the parent
// process) as WM_COPYDATA (dwData 1, UTF-16 text with its terminator), which a script reads
// with OnMessage. It has LF line ends:
//   args: N                  the count of ARGS
//   arg I: <TEXT>            each of them, as the standard command-line rules split them
//   tail: <TEXT>             the command line after the program's name, exactly
//   show: N                  the window state the starter asked for (when it asked)
//   dir: <PATH>              the working directory
// CODE is the exit code (decimal, or hexadecimal with 0x; up to 32 bits), or "wait": stay
// running (at most 60 s) until ended from outside. Nothing is reported when the parent has no
// main window; the program still exits as asked.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

namespace {

DWORD ParentProcessId() {
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

struct Search {
    DWORD Pid;
    HWND Found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->Pid) return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (wcscmp(className, L"Zorbin") != 0) return TRUE;
    search->Found = window;
    return FALSE;
}

// The command line after the program's own name (quoted or not) and the blanks after it.
const wchar_t* CommandTail(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring code = argv && argc > 1 ? argv[1] : L"0";

    std::wstring report = L"args: " + std::to_wstring(argc > 2 ? argc - 2 : 0) + L"\n";
    for (int i = 2; i < argc; ++i) report += L"arg " + std::to_wstring(i - 1) + L": <" + argv[i] + L">\n";
    // The tail starts with CODE, which is not the script's concern.
    const wchar_t* tail = CommandTail(GetCommandLineW());
    const size_t codeLength = wcslen(argc > 1 ? argv[1] : L"");
    if (wcsncmp(tail, code.c_str(), codeLength) == 0) {
        tail += codeLength;
        if (*tail == L' ') ++tail;
    }
    report += L"tail: <" + std::wstring(tail) + L">\n";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW) report += L"show: " + std::to_wstring(startup.wShowWindow) + L"\n";
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    report += L"dir: <" + std::wstring(dir) + L">\n";

    Search search{ParentProcessId(), nullptr};
    if (search.Pid) EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found) {
        COPYDATASTRUCT data = {};
        data.dwData = 1;
        data.cbData = DWORD((report.size() + 1) * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(report.c_str());
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(search.Found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 20000,
                            &ignored);
    }
    if (code == L"wait") {
        Sleep(60000);
        return 0;
    }
    return int(wcstoul(code.c_str(), nullptr, 0));
}
