#pragma once
// The window and control commands, each with the common command signature. The dispatch
// reaches them by command id; they read the line's expanded arguments.
#include "core/exec_result.h"

struct ScriptLine;

// Installs what lower layers ask of the window search (WinExist, WinActive).
void InstallWindowSearch();

// IfWinExist, IfWinNotExist, IfWinActive, IfWinNotActive: whether the condition holds.
bool WindowConditionHolds(ScriptLine* line);
