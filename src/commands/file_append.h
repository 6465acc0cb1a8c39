#pragma once
// FileAppend [, Text, Filename, Encoding]: text appended to a file (created when missing) in
// an encoding, or to standard output; a clipboard image written as a binary file.
#include "core/exec_result.h"

struct ScriptLine;

// The line's arguments are expanded. Sets ErrorLevel; Fail only after a reported error.
ExecResult FileAppendCommand(ScriptLine* line);
