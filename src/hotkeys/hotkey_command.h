#pragma once
#include "core/exec_result.h"

struct ScriptLine;

// Hotkey, Name [, Label, Options]
ExecResult HotkeyCommand(ScriptLine* line);
