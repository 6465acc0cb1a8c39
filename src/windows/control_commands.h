#pragma once
// The control commands, each with the common command signature. ControlSend and
// ControlSendRaw come with the Send engine.
#include <windows.h>

#include "core/exec_result.h"

struct ScriptLine;

// A message to another program's control: abort when it is hung, give up after the
// time-out. False when the message failed or timed out.
bool SendTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& reply, UINT timeoutMs = 2000);

// control_commands.cpp
ExecResult ControlClickCommand(ScriptLine* line);
ExecResult ControlMoveCommand(ScriptLine* line);
ExecResult ControlGetPosCommand(ScriptLine* line);
ExecResult ControlFocusCommand(ScriptLine* line);
ExecResult ControlGetFocusCommand(ScriptLine* line);
ExecResult ControlSetTextCommand(ScriptLine* line);
ExecResult ControlGetTextCommand(ScriptLine* line);
ExecResult ControlCommand(ScriptLine* line);

// control_get.cpp
ExecResult ControlGetCommand(ScriptLine* line);

// status_bar.cpp: StatusBarGetText and StatusBarWait share one routine.
ExecResult StatusBarCommand(ScriptLine* line);

// window_messages.cpp
ExecResult PostMessageCommand(ScriptLine* line);
ExecResult SendMessageCommand(ScriptLine* line);
