// The native limit for the window-search benchmark: N times, every top-level window's title
// read and searched for a text no window has, as WinExist does with title-match mode 1.
//   enum_windows_bench.exe N
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

namespace {

const wchar_t Wanted[] = L"No Window Has This Title";

BOOL CALLBACK Test(HWND window, LPARAM param) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t title[512];
    const int length = GetWindowTextW(window, title, 512);
    if (length >= int(std::wcslen(Wanted)) && std::wcsncmp(title, Wanted, std::wcslen(Wanted)) == 0) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const long n = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 1;
    long found = 0;
    for (long i = 0; i < n; ++i) {
        HWND match = nullptr;
        EnumWindows(Test, reinterpret_cast<LPARAM>(&match));
        if (match) ++found;
    }
    std::printf("%ld\n", found);
    return 0;
}
