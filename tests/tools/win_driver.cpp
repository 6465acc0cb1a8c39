// Drives a running script from outside, for the desktop tests: finds its main window (class
// "Zorbin", title the executable's full path), posts or sends it messages, reads its text
// area, starts further copies of it and counts the tray icons Wine shows.
//
//   win_driver.exe --exe PATH --steps FILE [--title TITLE]
//
// --title names the main window's title when the script presents another path than its
// executable's (a script packed with an identity).
//
// FILE holds one step per line (blank lines and lines starting with ';' are skipped):
//   wait [SECONDS]         until the main window exists (default 15 s); prints nothing
//   gone [SECONDS]         until it no longer exists
//   waitfile NAME [SECONDS]  until the script has written NAME beside its executable
//   post MSG WPARAM LPARAM PostMessage to the main window
//   send MSG WPARAM LPARAM SendMessage; prints "sent: RESULT"
//   askpid MSG WPARAM      sends MSG; prints whether the answer is the window's process id
//   text                   prints the text area's text, between "text:" and "end text" lines
//   run [ARGS...]          starts another copy with ARGS, waits for it; prints "copy exit: CODE"
//   runwatch ANSWER [ARGS...]  as run, under msgbox_watch pressing ANSWER ("-": the
//                          default button); prints the dialogs logged, then the exit code
//   start [ARGS...]        starts another copy without waiting
//   sleep MS
//   classes                prints the class of every window (for finding out what to test)
//   edittext TITLE         prints the text of the first Edit control of the window TITLE
//   dropfiles TITLE X Y FILE...  drops the files on the window TITLE (one word) at the client
//                          point X, Y, as the shell does: a WM_DROPFILES with the file list
//   tray [N]               prints "tray icons: COUNT" (Wine's own tray-icon windows),
//                          after waiting up to 5 s for the count to become N
// A step that cannot be carried out prints "driver: ..." and the tool goes on.
#include <windows.h>

#include <shlobj.h>  // DROPFILES

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring g_exe;
std::wstring g_title;  // empty: the executable's long path

void Print(const wchar_t* format, ...) {
    wchar_t text[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 1023, format, args);
    va_end(args);
    text[1023] = L'\0';
    char bytes[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written;
    if (length > 1) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, DWORD(length - 1), &written, nullptr);
}

// The title the script gives its main window: the long form of its path.
std::wstring LongPath(const std::wstring& path) {
    wchar_t buffer[2048];
    DWORD length = GetLongPathNameW(path.c_str(), buffer, 2048);
    if (length == 0 || length >= 2048) return path;
    std::wstring result(buffer, length);
    if (result.size() > 1 && result[1] == L':') result[0] = wchar_t(towupper(result[0]));
    return result;
}

HWND FindMain() { return FindWindowW(L"Zorbin", g_title.empty() ? LongPath(g_exe).c_str() : g_title.c_str()); }

bool WaitFor(bool present, double seconds) {
    const DWORD limit = DWORD(seconds * 1000);
    const DWORD start = GetTickCount();
    for (;;) {
        if ((FindMain() != nullptr) == present) return true;
        if (GetTickCount() - start > limit) return false;
        Sleep(20);
    }
}

UINT_PTR Number(const std::wstring& text) { return UINT_PTR(wcstoul(text.c_str(), nullptr, 0)); }

// The message-box watcher beside this tool, which logs a copy's dialogs and answers them.
std::wstring WatcherPath() {
    wchar_t self[2048];
    DWORD length = GetModuleFileNameW(nullptr, self, 2048);
    std::wstring path(self, length);
    const size_t slash = path.find_last_of(L'\\');
    return path.substr(0, slash + 1) + L"msgbox_watch.exe";
}

std::wstring TempLogPath() {
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"drv", 0, file);
    return file;
}

void PrintFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char bytes[4096];
    DWORD read = 0;
    DWORD written;
    while (ReadFile(file, bytes, sizeof bytes, &read, nullptr) && read)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, read, &written, nullptr);
    CloseHandle(file);
}

// `first` is the index of the copy's first argument in `words`; `prefix` goes before the
// executable (the watcher and its options).
DWORD StartCopy(const std::vector<std::wstring>& words, bool wait, size_t first = 1,
                const std::wstring& prefix = L"") {
    std::wstring command = prefix + L"\"" + g_exe + L"\"";
    for (size_t i = first; i < words.size(); ++i) command += L" " + words[i];
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        Print(L"driver: could not start a copy (%lu)\n", GetLastError());
        return DWORD(-1);
    }
    DWORD code = 0;
    if (wait) {
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Wine's tray shows each icon as a window of its own in the explorer process.
BOOL CALLBACK CountTrayIcon(HWND window, LPARAM data) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && wcscmp(name, L"__winex11_tray_icon") == 0) ++*reinterpret_cast<int*>(data);
    EnumChildWindows(window, CountTrayIcon, data);
    return TRUE;
}

int TrayIconCount() {
    int count = 0;
    EnumWindows(CountTrayIcon, LPARAM(&count));
    if (HWND message = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr)) {
        for (HWND w = message; w; w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) CountTrayIcon(w, LPARAM(&count));
    }
    return count;
}

BOOL CALLBACK PrintClass(HWND window, LPARAM depth) {
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    Print(L"%*s%s visible=%d\n", int(depth * 2), L"", name, IsWindowVisible(window) ? 1 : 0);
    if (!depth) EnumChildWindows(window, PrintClass, 1);
    return TRUE;
}

std::vector<std::wstring> Words(const std::wstring& line) {
    std::vector<std::wstring> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && iswspace(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !iswspace(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

void RunStep(const std::vector<std::wstring>& words) {
    const std::wstring& step = words[0];
    auto arg = [&](size_t i) { return i < words.size() ? words[i] : std::wstring(L"0"); };
    if (step == L"wait" || step == L"gone") {
        const double seconds = words.size() > 1 ? _wtof(words[1].c_str()) : 15.0;
        if (!WaitFor(step == L"wait", seconds))
            Print(L"driver: the main window %s\n", step == L"wait" ? L"did not appear" : L"did not go");
    } else if (step == L"waitfile") {
        // waitfile NAME [SECONDS]: until the script has written NAME beside its executable
        // (a script tells the driver it has got somewhere).
        const std::wstring path = g_exe.substr(0, g_exe.find_last_of(L'\\') + 1) + arg(1);
        const DWORD limit = DWORD((words.size() > 2 ? _wtof(words[2].c_str()) : 15.0) * 1000);
        const DWORD start = GetTickCount();
        while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount() - start > limit) {
                Print(L"driver: %s did not appear\n", arg(1).c_str());
                break;
            }
            Sleep(20);
        }
    } else if (step == L"post" || step == L"send") {
        HWND window = FindMain();
        if (!window) {
            Print(L"driver: no main window to %s to\n", step.c_str());
            return;
        }
        const UINT message = UINT(Number(arg(1)));
        if (step == L"post") {
            PostMessageW(window, message, WPARAM(Number(arg(2))), LPARAM(Number(arg(3))));
        } else {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, message, WPARAM(Number(arg(2))), LPARAM(Number(arg(3))), SMTO_NORMAL, 10000,
                                &result);
            Print(L"sent: %ld\n", long(result));
        }
    } else if (step == L"askpid") {
        // askpid MSG WPARAM: whether the answer to the message is the window's process id.
        HWND window = FindMain();
        DWORD pid = 0;
        if (window) GetWindowThreadProcessId(window, &pid);
        DWORD_PTR result = 0;
        if (window)
            SendMessageTimeoutW(window, UINT(Number(arg(1))), WPARAM(Number(arg(2))), 0, SMTO_NORMAL, 10000, &result);
        Print(L"answer is the process id: %s\n", window && pid && result == pid ? L"yes" : L"no");
    } else if (step == L"text") {
        HWND window = FindMain();
        HWND edit = window ? GetDlgItem(window, 1) : nullptr;
        if (!edit) {
            Print(L"driver: no text area\n");
            return;
        }
        const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
        std::vector<wchar_t> text(size_t(length) + 1);
        SendMessageW(edit, WM_GETTEXT, WPARAM(length + 1), LPARAM(text.data()));
        Print(L"text:\n");
        // Printed in pieces: the view can be long.
        for (size_t i = 0; i < size_t(length); i += 900) {
            std::wstring piece(text.data() + i, text.data() + (i + 900 < size_t(length) ? i + 900 : size_t(length)));
            Print(L"%s", piece.c_str());
        }
        Print(L"\nend text\n");
    } else if (step == L"run") {
        Print(L"copy exit: %lu\n", StartCopy(words, true));
    } else if (step == L"runwatch") {
        // runwatch ANSWER [ARGS...]: as run, under the watcher, pressing ANSWER ("-" for the
        // default button); the dialogs it logged are printed before the exit code.
        const std::wstring log = TempLogPath();
        std::wstring prefix = L"\"" + WatcherPath() + L"\" --log \"" + log + L"\" --timeout 20 ";
        if (words.size() > 1 && words[1] != L"-") prefix += L"--answer " + words[1] + L" ";
        prefix += L"-- ";
        const DWORD code = StartCopy(words, true, 2, prefix);
        PrintFile(log);
        DeleteFileW(log.c_str());
        Print(L"copy exit: %lu\n", code);
    } else if (step == L"start") {
        StartCopy(words, false);
    } else if (step == L"sleep") {
        Sleep(DWORD(Number(arg(1))));
    } else if (step == L"tray") {
        // Wine's tray shows an icon a moment after it is added: wait for the expected count.
        const int expected = words.size() > 1 ? int(Number(words[1])) : -1;
        int count = TrayIconCount();
        for (DWORD start = GetTickCount(); count != expected && expected >= 0 && GetTickCount() - start < 5000;) {
            Sleep(20);
            count = TrayIconCount();
        }
        Print(L"tray icons: %d\n", count);
    } else if (step == L"edittext") {
        // edittext TITLE...: the text of the first Edit control of the window titled TITLE.
        std::wstring title;
        for (size_t i = 1; i < words.size(); ++i) title += (i > 1 ? L" " : L"") + words[i];
        HWND window = FindWindowW(nullptr, title.c_str());
        HWND edit = window ? FindWindowExW(window, nullptr, L"Edit", nullptr) : nullptr;
        if (!edit) {
            Print(L"driver: no edit control in \"%s\"\n", title.c_str());
            return;
        }
        wchar_t text[4096] = {};
        SendMessageTimeoutW(edit, WM_GETTEXT, 4096, LPARAM(text), SMTO_NORMAL, 5000, nullptr);
        Print(L"edit text: [%s]\n", text);
    } else if (step == L"dropfiles") {
        HWND window = FindWindowW(nullptr, arg(1).c_str());
        if (!window) {
            Print(L"driver: no window \"%s\" to drop on\n", arg(1).c_str());
            return;
        }
        std::wstring files;
        for (size_t i = 4; i < words.size(); ++i) files += words[i] + L'\0';
        files += L'\0';
        // The shell makes the drop's memory inside the receiving process; a handle of this
        // process would mean nothing there. So the list is written into that process, and
        // its address (a fixed block, as GlobalLock takes it) is the drop handle.
        std::vector<char> block(sizeof(DROPFILES) + files.size() * sizeof(wchar_t), 0);
        auto* drop = reinterpret_cast<DROPFILES*>(block.data());
        drop->pFiles = sizeof(DROPFILES);
        drop->pt = {LONG(Number(arg(2))), LONG(Number(arg(3)))};
        drop->fWide = TRUE;
        memcpy(block.data() + sizeof(DROPFILES), files.data(), files.size() * sizeof(wchar_t));
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
        void* remote = process ? VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                               : nullptr;
        if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr) ||
            !PostMessageW(window, WM_DROPFILES, WPARAM(remote), 0))
            Print(L"driver: the drop was not made\n");
        if (process) CloseHandle(process);
    } else if (step == L"classes") {
        EnumWindows(PrintClass, 0);
    } else {
        Print(L"driver: unknown step %s\n", step.c_str());
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring stepsFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (wcscmp(argv[i], L"--exe") == 0) g_exe = argv[i + 1];
        else if (wcscmp(argv[i], L"--steps") == 0) stepsFile = argv[i + 1];
        else if (wcscmp(argv[i], L"--title") == 0) g_title = argv[i + 1];
    }
    if (g_exe.empty() || stepsFile.empty()) {
        Print(L"usage: win_driver --exe PATH --steps FILE\n");
        return 2;
    }
    wchar_t full[2048];
    if (GetFullPathNameW(g_exe.c_str(), 2048, full, nullptr)) g_exe = full;
    FILE* file = _wfopen(stepsFile.c_str(), L"rt, ccs=UTF-8");
    if (!file) {
        Print(L"driver: cannot read the steps\n");
        return 2;
    }
    wchar_t line[1024];
    while (fgetws(line, 1024, file)) {
        std::vector<std::wstring> words = Words(line);
        if (words.empty() || words[0][0] == L';') continue;
        RunStep(words);
    }
    fclose(file);
    return 0;
}
