#pragma once
// The process entry: start-up in its fixed order, then the script's run.
#include <windows.h>

#include <string>
#include <vector>

int ProgramMain(HINSTANCE instance);

// Has every module that owns built-in variables register them (before loading; the
// unit tests call it too).
void RegisterBuiltInVariables();

// The script's parameters as given on the command line (variables "1", "2", ...); the
// variable model turns them into variables when it starts.
const std::vector<std::wstring>& ScriptParameters();

// A test-only build installs this to see what the loader made of the script; it returns
// the process exit code and replaces everything after loading.
using AfterLoadHook = int (*)();
void SetAfterLoadHook(AfterLoadHook hook);
