/*
 * Writes text to a standard stream, unchanged to a console and converted to UTF-8 for anything
 * else.
 */
#include "base/std_streams.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

bool WriteHandle(DWORD which, const wchar_t* text, int length) {
    HANDLE handle = GetStdHandle(which);
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    if (length < 0) length = int(std::wcslen(text));
    if (length == 0) return true;
    DWORD mode, written;
    // GetConsoleMode succeeds only for a console, which tells the two cases apart.
    if (GetConsoleMode(handle, &mode)) return WriteConsoleW(handle, text, DWORD(length), &written, nullptr) != 0;
    // This first call only measures. The explicit length keeps a terminator out of the output.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> utf8(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    const char* p = utf8.data();
    while (bytes > 0) {
        // One write may take only part of the bytes; a count of zero ends the loop, which would
        // otherwise never finish.
        if (!WriteFile(handle, p, DWORD(bytes), &written, nullptr) || written == 0) return false;
        p += written;
        bytes -= int(written);
    }
    return true;
}

}  // namespace

bool WriteStdErr(const wchar_t* text) { return WriteHandle(STD_ERROR_HANDLE, text, -1); }
bool WriteStdOut(const wchar_t* text, int length) { return WriteHandle(STD_OUTPUT_HANDLE, text, length); }
