/*
 * Leaves the exit code in a file named by an environment variable. TakeExitCodeNoteRequest must
 * run first; without a stored path WriteExitCodeNote does nothing.
 */
#include "core/exit_code_note.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* NoteVariable = L"ZORBIN_EXIT_CODE_FILE";
std::wstring g_notePath;

}  // namespace

void TakeExitCodeNoteRequest() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(NoteVariable, path, MAX_PATH + 1);
    // For a longer value the call returns the size it needs, above MAX_PATH, and the request is
    // ignored.
    if (length == 0 || length > MAX_PATH) return;
    g_notePath.assign(path, length);
    SetEnvironmentVariableW(NoteVariable, nullptr);
}

void WriteExitCodeNote(int exitCode) {
    if (g_notePath.empty()) return;
    HANDLE file = CreateFileW(g_notePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // The longest text, "-2147483648\n", takes 13 characters with its terminator.
    char text[16];
    const int count = std::snprintf(text, sizeof text, "%d\n", exitCode);
    DWORD written = 0;
    if (count > 0) WriteFile(file, text, DWORD(count), &written, nullptr);
    CloseHandle(file);
}
