// The built-in variables about the machine, the user, the screen and the network. Values
// that can change while the script runs (the environment, the registry, the temporary
// directory) are sized by a fixed bound, since the writing call may see a longer text
// than the sizing call did.
#include "app/system_vars.h"

#include <winsock2.h>
#include <windows.h>

#include <cwchar>

#include "events/thread_state.h"
#include "gui/main_window.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"

namespace builtin_vars {

namespace {

// Sizing calls return this bound without reading anything. The local path buffers hold one
// character more, 261 for a MAX_PATH of 260, so a text of the full bound still has its terminator.
constexpr size_t PathBound = MAX_PATH;  // characters, terminator excluded
constexpr size_t CursorNameBound = 63;
constexpr size_t AddressBound = 15;     // "255.255.255.255"
constexpr wchar_t ShellFoldersKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A text value of the registry cut to room - 1 characters; empty when it cannot be read.
size_t ReadRegistryText(HKEY root, const wchar_t* subkey, const wchar_t* value, wchar_t* out, size_t room) {
    out[0] = L'\0';
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD type = 0;
    // The query counts in bytes, and one character is kept back for the terminator: a room of 261
    // offers 520 bytes, so the largest length after a successful query is 260 and out[length]
    // stays inside the buffer.
    DWORD bytes = DWORD((room - 1) * sizeof(wchar_t));
    const LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
    RegCloseKey(key);
    // A failed query, which includes a value longer than the room, may leave anything in the
    // buffer, so it is emptied again. REG_EXPAND_SZ text is passed on with its %names% unexpanded.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = L'\0';
        return 0;
    }
    // The byte count includes any terminators stored with the value. The loop below drops them, so
    // "C:\Docs" stored with its terminator is counted as 8 characters and returned as 7.
    size_t length = bytes / sizeof(wchar_t);
    out[length] = L'\0';  // the stored value need not be terminated
    while (length && out[length - 1] == L'\0') --length;
    return length;
}

// Takes off one backslash at most and returns the new length: "C:\Temp\" goes from 8 characters to
// 7, and an empty text stays as it is.
size_t StripTrailingBackslash(wchar_t* text, size_t length) {
    if (length && text[length - 1] == L'\\') text[--length] = L'\0';
    return length;
}

// Writes a path-sized text that `read` produces into a local buffer.
template <typename Reader>
size_t PutPath(wchar_t* buffer, Reader read) {
    // A null buffer marks the sizing call. It gets the bound and `read` does not run, so a value
    // that grows before the writing call still fits.
    if (!buffer) return PathBound;
    wchar_t text[PathBound + 1];
    read(text);
    // Ends the text at the bound in any case. A reader that fails must still leave an empty
    // string, since nothing here clears the buffer first.
    text[PathBound] = L'\0';
    return PutText(buffer, text);
}

// Compares the last six letters with capitals by way of NameLetter. For A_StartMenuCommon, 17
// characters long, these are letters 11 to 16; the length test keeps the subtraction from wrapping
// on shorter names.
bool NameEndsWithCommon(const wchar_t* name, size_t length) {
    static constexpr wchar_t Suffix[] = L"COMMON";
    constexpr size_t SuffixLength = 6;
    if (length < SuffixLength) return false;
    for (size_t i = 0; i < SuffixLength; ++i)
        if (NameLetter(name, length - SuffixLength + i) != Suffix[i]) return false;
    return true;
}

}  // namespace

size_t GetOSType(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"WIN32_NT"); }

size_t GetOSVersion(wchar_t* buffer, const wchar_t*) {
    // The lambda runs on the first call only, and later calls reuse the pointer. That works
    // because each branch returns a string literal, which lives as long as the process.
    static const wchar_t* const name = []() -> const wchar_t* {
        OSVERSIONINFOW info{};
        // GetVersionExW fails unless the structure's size is filled in beforehand.
        info.dwOSVersionInfoSize = sizeof(info);
        if (!GetVersionExW(&info)) return L"WIN_NT4";
        if (info.dwMajorVersion == 6) return info.dwMinorVersion == 0 ? L"WIN_VISTA" : L"WIN_7";
        if (info.dwMajorVersion == 5) {
            switch (info.dwMinorVersion) {
            case 0: return L"WIN_2000";
            case 1: return L"WIN_XP";
            case 2: return L"WIN_2003";
            default: return L"WIN_NT4";
            }
        }
        return L"WIN_NT4";
    }();
    return PutText(buffer, name);
}

// Gives the language code recorded when Windows was installed, as the registry's own text, not the
// current user's display language.
size_t GetLanguage(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        ReadRegistryText(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", L"InstallLanguage",
                         text, PathBound + 1);
    });
}

// A_UserName, A_ComputerName: neither changes while the process runs.
size_t GetUserOrComputerName(wchar_t* buffer, const wchar_t* name) {
    static wchar_t user[257];
    static wchar_t computer[MAX_COMPUTERNAME_LENGTH + 2];
    // Set after the first attempt even if a name could not be read, so a failure leaves that name
    // empty for the rest of the run instead of being tried again.
    static bool read = false;
    if (!read) {
        DWORD size = DWORD(sizeof(user) / sizeof(user[0]));
        if (!GetUserNameW(user, &size)) user[0] = L'\0';
        // GetUserNameW has overwritten size with its own count, so it must be set again for the
        // second buffer.
        size = DWORD(sizeof(computer) / sizeof(computer[0]));
        if (!GetComputerNameW(computer, &size)) computer[0] = L'\0';
        read = true;
    }
    // Letter 2 decides: U for A_UserName, otherwise the computer name.
    return PutText(buffer, NameLetter(name, 2) == L'U' ? user : computer);
}

size_t GetWinDir(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        const UINT length = GetWindowsDirectoryW(text, UINT(PathBound + 1));
        // Zero means failure, and a result above the bound is the size that would have been
        // needed, not a length. In both cases the buffer holds no usable path.
        if (length == 0 || length > PathBound) text[0] = L'\0';
    });
}

size_t GetTemp(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        const DWORD length = GetTempPathW(DWORD(PathBound + 1), text);
        // The length test must come first, because StripTrailingBackslash indexes the buffer with
        // this length.
        if (length == 0 || length > PathBound) text[0] = L'\0';
        else StripTrailingBackslash(text, length);
    });
}

size_t GetComSpec(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        const DWORD length = GetEnvironmentVariableW(L"COMSPEC", text, DWORD(PathBound + 1));
        // Zero also covers a COMSPEC that is not set or is empty; the variable then reads as empty
        // text.
        if (length == 0 || length > PathBound) text[0] = L'\0';
    });
}

size_t GetProgramFiles(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        ReadRegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", text,
                         PathBound + 1);
    });
}

size_t GetMyDocuments(wchar_t* buffer, const wchar_t*) {
    return PutPath(buffer, [](wchar_t* text) {
        // The read is an argument of the strip call, so it has finished and filled `text` before
        // the strip looks at it.
        StripTrailingBackslash(text, ReadRegistryText(HKEY_CURRENT_USER, ShellFoldersKey, L"Personal", text, PathBound + 1));
    });
}

// A_AppData, A_Desktop, A_StartMenu, A_Programs, A_Startup and their Common variants.
size_t GetShellFolder(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return PathBound;
    const size_t length = name ? std::wcslen(name) : 0;
    const bool common = NameEndsWithCommon(name, length);
    // The letters after "A_" tell the five folders apart: AppData, Desktop, Programs,
    // StartMenu and Startup (the last two by letter 7).
    const wchar_t* value;
    switch (NameLetter(name, 2)) {
    case L'A': value = L"AppData"; break;
    case L'D': value = L"Desktop"; break;
    case L'P': value = L"Programs"; break;
    default: value = NameLetter(name, 7) == L'M' ? L"Start Menu" : L"Startup"; break;
    }
    wchar_t text[PathBound + 1];
    // Names without the Common suffix skip the first read, and the test after it looks at this
    // character, so it has to be set here.
    text[0] = L'\0';
    if (common) {
        wchar_t commonValue[32] = L"Common ";
        // "Common " takes 7 of the 32 characters, which leaves 24 for the folder name and one for
        // the terminator. A_DesktopCommon looks up "Common Desktop" this way.
        wcsncat(commonValue, value, 32 - 8);
        ReadRegistryText(HKEY_LOCAL_MACHINE, ShellFoldersKey, commonValue, text, PathBound + 1);
    }
    // Serves the plain names and is also the fallback for the Common ones: when the machine-wide
    // value is missing or empty, the user's own folder is returned.
    if (!text[0]) ReadRegistryText(HKEY_CURRENT_USER, ShellFoldersKey, value, text, PathBound + 1);
    return PutText(buffer, text);
}

// Finds out by trying: the right to lock the service database is normally granted to
// administrators only, so being refused the manager handle or the lock gives 0.
size_t GetIsAdmin(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return 1;
    bool admin = false;
    if (SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_LOCK)) {
        if (SC_LOCK lock = LockServiceDatabase(manager)) {
            // Released at once, since only the success counts and a held lock would keep services
            // from starting.
            UnlockServiceDatabase(lock);
            admin = true;
        } else if (::GetLastError() == ERROR_SERVICE_DATABASE_LOCKED) {
            // Someone else holds the lock just now, but the manager was already opened with the
            // lock right, and that is what is being tested.
            admin = true;
        }
        CloseServiceHandle(manager);
    }
    return PutText(buffer, admin ? L"1" : L"0");
}

// A_ScreenWidth, A_ScreenHeight: by the letter after "A_Screen".
size_t GetScreenSize(wchar_t* buffer, const wchar_t* name) {
    // Measures the primary monitor in pixels.
    return PutDecimal(buffer, GetSystemMetrics(NameLetter(name, 8) == L'W' ? SM_CXSCREEN : SM_CYSCREEN));
}

size_t GetCursor(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return CursorNameBound;
    struct Shape {
        const wchar_t* Id;
        const wchar_t* Name;
    };
    static const Shape Shapes[] = {
        {IDC_APPSTARTING, L"AppStarting"}, {IDC_ARROW, L"Arrow"},      {IDC_CROSS, L"Cross"},
        {IDC_HELP, L"Help"},               {IDC_IBEAM, L"IBeam"},      {IDC_ICON, L"Icon"},
        {IDC_NO, L"No"},                   {IDC_SIZE, L"Size"},        {IDC_SIZEALL, L"SizeAll"},
        {IDC_SIZENESW, L"SizeNESW"},       {IDC_SIZENS, L"SizeNS"},    {IDC_SIZENWSE, L"SizeNWSE"},
        {IDC_SIZEWE, L"SizeWE"},           {IDC_UPARROW, L"UpArrow"},  {IDC_WAIT, L"Wait"},
    };
    constexpr size_t ShapeCount = sizeof(Shapes) / sizeof(Shapes[0]);
    // The system's shared cursors keep their handles for the session: load them once.
    static HCURSOR handles[ShapeCount];
    static bool loaded = false;
    using CursorInfoFn = BOOL(WINAPI*)(PCURSORINFO);
    // Looked up at run time; if user32 does not export it, the pointer stays null and the variable
    // reads Unknown.
    static CursorInfoFn cursorInfo = nullptr;
    if (!loaded) {
        for (size_t i = 0; i < ShapeCount; ++i) handles[i] = LoadCursorW(nullptr, Shapes[i].Id);
        cursorInfo = reinterpret_cast<CursorInfoFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetCursorInfo")));
        loaded = true;
    }
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    // The null test also matters for the table: a shape that failed to load has a null handle and
    // would otherwise match a hidden cursor. A program's own cursor matches no handle and ends as
    // Unknown.
    if (cursorInfo && cursorInfo(&info) && info.hCursor) {
        for (size_t i = 0; i < ShapeCount; ++i)
            if (handles[i] == info.hCursor) return PutText(buffer, Shapes[i].Name);
    }
    return PutText(buffer, L"Unknown");
}

// A_CaretX, A_CaretY: by letter 7.
size_t GetCaret(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return MaxIntegerTextLength;
    static HWND lastForeground = nullptr;
    static DWORD lastRead = 0;
    static bool readOnce = false;
    static bool hasCaret = false;
    static POINT caret{};
    const HWND foreground = GetForegroundWindow();
    const DWORD now = ::GetTickCount();
    // A reading is reused for up to 5 ms while the same window is in front, so A_CaretX and
    // A_CaretY in one expression describe one position. readOnce is needed because a null
    // foreground window equals the initial lastForeground, and the unsigned subtraction stays
    // right when the tick counter wraps.
    if (!readOnce || foreground != lastForeground || now - lastRead > 5) {
        hasCaret = false;
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (foreground && GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info) && info.hwndCaret) {
            // The caret rectangle is in client coordinates of the window that owns it. The cache
            // keeps the converted screen position, and hasCaret stays false if the conversion
            // fails.
            caret = {info.rcCaret.left, info.rcCaret.top};
            hasCaret = ClientToScreen(info.hwndCaret, &caret) != FALSE;
        }
        lastForeground = foreground;
        lastRead = now;
        readOnce = true;
    }
    if (!hasCaret) return PutText(buffer, L"");
    // Works on a copy, so the cached position stays in screen coordinates and a change of
    // coordinate mode takes effect on the very next read.
    POINT point = caret;
    constexpr uint8_t CaretRelativeToScreen = 8;
    RECT window;
    // Without the screen bit the result is relative to the foreground window: a caret at x 500 in
    // a window whose left edge is at 120 gives 380. If the rectangle cannot be read, screen
    // coordinates are returned.
    if (!(CurrentThread().CoordModeBits & CaretRelativeToScreen) && GetWindowRect(foreground, &window)) {
        point.x -= window.left;
        point.y -= window.top;
    }
    return PutDecimal(buffer, NameLetter(name, 7) == L'X' ? point.x : point.y);
}

// A_IPAddress1 to A_IPAddress4: by the digit after "A_IPAddress".
size_t GetIPAddress(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return AddressBound;
    static int started = -1;  // -1 not tried, 0 failed, 1 running
    if (started < 0) {
        WSADATA data;
        // Winsock is started on the first real read only, and the outcome is kept: after a failure
        // the addresses read as empty text without another try.
        started = WSAStartup(MAKEWORD(1, 1), &data) == 0 ? 1 : 0;
    }
    if (!started) return PutText(buffer, L"");
    // The digit becomes a zero-based index: A_IPAddress1 gives 0 and A_IPAddress4 gives 3.
    const int wanted = int(NameLetter(name, 11) - L'1');
    char host[256];
    const hostent* entry = nullptr;
    if (gethostname(host, int(sizeof(host))) == 0) entry = gethostbyname(host);
    const unsigned char* address = nullptr;
    if (entry && entry->h_addrtype == AF_INET && entry->h_length == 4 && wanted >= 0) {
        // The list ends with a null pointer, so walking it entry by entry keeps a high index from
        // reading past the end on a machine with fewer addresses.
        for (int i = 0; entry->h_addr_list[i]; ++i) {
            if (i == wanted) {
                address = reinterpret_cast<const unsigned char*>(entry->h_addr_list[i]);
                break;
            }
        }
    }
    const unsigned char none[4] = {0, 0, 0, 0};
    if (!address) address = none;
    wchar_t text[AddressBound + 1];
    size_t length = 0;
    // The bytes are in network order, so they are written first to last, with a dot before all but
    // the first. The longest result is 15 characters, which AddressBound allows for.
    for (int part = 0; part < 4; ++part) {
        if (part) text[length++] = L'.';
        length += FormatInteger(address[part], L'd', text + length, AddressBound + 1 - length);
    }
    return PutText(buffer, text);
}

size_t GetZrbPath(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return PathBound;
    wchar_t text[MAX_PATH + 16];
    ReadInstallDir(text, MAX_PATH + 1);
    // Without an install directory the result is empty, not a bare "\Zorbin.exe".
    if (!text[0]) return PutText(buffer, L"");
    // The count is what is left of the 276 characters after the directory and one terminator, so
    // the append cannot overrun the buffer.
    wcsncat(text, L"\\Zorbin.exe", MAX_PATH + 15 - std::wcslen(text));
    text[PathBound - 1] = L'\0';  // 259 characters at most
    return PutText(buffer, text);
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

// The rows this module registers.
constexpr BuiltInVarRow Rows[] = {
    {L"A_AppData",         GetShellFolder},
    {L"A_AppDataCommon",   GetShellFolder},
    {L"A_CaretX",          GetCaret},
    {L"A_CaretY",          GetCaret},
    {L"A_ComputerName",    GetUserOrComputerName},
    {L"A_Cursor",          GetCursor},
    {L"A_Desktop",         GetShellFolder},
    {L"A_DesktopCommon",   GetShellFolder},
    {L"A_IPAddress1",      GetIPAddress},
    {L"A_IPAddress2",      GetIPAddress},
    {L"A_IPAddress3",      GetIPAddress},
    {L"A_IPAddress4",      GetIPAddress},
    {L"A_IsAdmin",         GetIsAdmin},
    {L"A_Language",        GetLanguage},
    {L"A_MyDocuments",     GetMyDocuments},
    {L"A_OSType",          GetOSType},
    {L"A_OSVersion",       GetOSVersion},
    {L"A_ProgramFiles",    GetProgramFiles},
    {L"A_Programs",        GetShellFolder},
    {L"A_ProgramsCommon",  GetShellFolder},
    {L"A_ScreenHeight",    GetScreenSize},
    {L"A_ScreenWidth",     GetScreenSize},
    {L"A_StartMenu",       GetShellFolder},
    {L"A_StartMenuCommon", GetShellFolder},
    {L"A_Startup",         GetShellFolder},
    {L"A_StartupCommon",   GetShellFolder},
    {L"A_Temp",            GetTemp},
    {L"A_UserName",        GetUserOrComputerName},
    {L"A_WinDir",          GetWinDir},
    {L"A_ZrbPath",         GetZrbPath},
    {L"ComSpec",           GetComSpec},
    {L"ProgramFiles",      GetProgramFiles},
};

}  // namespace

// Runs before the script is loaded. Many rows share a function that picks its value by a letter at
// a fixed position in the name, so a new row on such a function must fit that test.
void RegisterSystemVariables() { RegisterBuiltInVars(Rows); }
