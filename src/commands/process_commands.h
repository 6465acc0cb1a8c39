#pragma once
// Finding running processes (Process and the Run commands share it).
#include <windows.h>

#include <string>

// The process whose executable file name (with extension, no folder) equals `text` in any
// case, or whose identifier `text` is; 0 when there is none. `name`, when given, receives the
// matching executable's file name.
DWORD FindProcess(const wchar_t* text, std::wstring* name = nullptr);
