#pragma once
// The window and control commands, each with the common command signature. The dispatch
// reaches them by command id; they read the line's expanded arguments.
#include "core/exec_result.h"

struct ScriptLine;

// Installs what lower layers ask of the window search (WinExist, WinActive).
void InstallWindowSearch();

// IfWinExist, IfWinNotExist, IfWinActive, IfWinNotActive: whether the condition holds.
bool WindowConditionHolds(ScriptLine* line);

// window_commands.cpp
ExecResult WinActivateCommand(ScriptLine* line);
ExecResult WinActivateBottomCommand(ScriptLine* line);
ExecResult WinShowStateCommand(ScriptLine* line);  // WinMinimize, WinMaximize, WinRestore, WinHide, WinShow
ExecResult WinCloseCommand(ScriptLine* line);
ExecResult WinKillCommand(ScriptLine* line);
ExecResult WinMinimizeAllCommand(ScriptLine* line);
ExecResult WinMinimizeAllUndoCommand(ScriptLine* line);
ExecResult WinMoveCommand(ScriptLine* line);
ExecResult WinMenuSelectItemCommand(ScriptLine* line);
ExecResult WinSetTitleCommand(ScriptLine* line);
ExecResult WinGetTitleCommand(ScriptLine* line);
ExecResult WinGetClassCommand(ScriptLine* line);
ExecResult WinGetTextCommand(ScriptLine* line);
ExecResult WinGetPosCommand(ScriptLine* line);
ExecResult WinWaitCommand(ScriptLine* line);  // WinWait, WinWaitClose, WinWaitActive, WinWaitNotActive

// window_set.cpp, window_get.cpp
ExecResult WinSetCommand(ScriptLine* line);
ExecResult WinGetCommand(ScriptLine* line);

// group_commands.cpp
ExecResult GroupAddCommand(ScriptLine* line);
ExecResult GroupActivateCommand(ScriptLine* line);
ExecResult GroupDeactivateCommand(ScriptLine* line);
ExecResult GroupCloseCommand(ScriptLine* line);
