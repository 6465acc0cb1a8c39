#pragma once
// Run, RunWait, RunAs, Process and Shutdown: starting programs, waiting for them, and acting
// on running processes.
#include <windows.h>

#include <string>

#include "core/exec_result.h"

struct ScriptLine;

ExecResult RunCommand(ScriptLine* line);      // Run and RunWait
ExecResult RunAsCommand(ScriptLine* line);
ExecResult ProcessCommand(ScriptLine* line);
ExecResult ShutdownCommand(ScriptLine* line);

// The process whose executable file name (with extension, no folder) equals `text` in any
// case, or whose identifier `text` is; 0 when there is none. `name`, when given, receives the
// matching executable's file name.
DWORD FindProcess(const wchar_t* text, std::wstring* name = nullptr);
