#pragma once
// InputBox: a modal dialog with a prompt, an edit field, OK and Cancel; the text typed goes to
// the output variable and the way the dialog ended to ErrorLevel.
#include "core/exec_result.h"

struct ScriptLine;

// InputBox, OutputVar [, Title, Prompt, HIDE, Width, Height, X, Y, Font, Timeout, Default]
ExecResult InputBoxCommand(ScriptLine* line);
