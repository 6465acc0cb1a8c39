#pragma once
// Line construction: turns a logical line into ScriptLines (ParseLogicalLine) and adds
// one line with its arguments to the script's line list (AppendLine). What a line is,
// how its text splits into arguments and what each argument holds is decided here, once,
// at load time.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "loader/command_table.h"

struct ScriptLine;

// Recognises the command of one logical line (`length` characters, terminated) and adds
// its line(s): legacy conversions, a "{" after a block-opening line, and a same-line
// action. `preset` is CmdNoCommand (decide) or CmdExpressionLine (the reader found the
// line to be a function call). The text is not changed. Fail has been reported.
ExecResult ParseLogicalLine(const wchar_t* text, size_t length, CommandId preset = CmdNoCommand);

// Adds one line. `literalMarks` holds, per argument, a mark array parallel to its text
// (1 = produced by an escape sequence: never a delimiter, a reference or a forced
// expression), or null for an argument without marks; a null `literalMarks` marks a line
// the loader made up itself. An argument count of 255 without arguments makes a line that
// waiting labels must not point to (the Return before the first hotkey).
ExecResult AppendLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                      const uint8_t* const* literalMarks);

// The same, also handing back the line made (nullptr on failure).
ExecResult AppendLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                      const uint8_t* const* literalMarks, ScriptLine** made);

// A line built like any other but left out of the list (no label points at it, it is
// not counted, no function body claims it): the stored conditions of #If.
ExecResult MakeDetachedLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                            const uint8_t* const* literalMarks, ScriptLine** made);

// With no argument texts, this argument count appends a fixed line that no label waiting
// for a line may point at (the Return the loader adds before a hotkey's label).
constexpr int FixedLineWithoutLabels = 255;
