#pragma once
// The loop runners and what they share with the line executor: the loop kinds and the
// running of one action (a loop's body, an IF's branch).
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

struct ScriptLine;
struct ExprToken;

// Runs the action that starts at `action`: the inside of a block (again as long as a Goto
// aims at the block's own brace), or one line. `jump` receives a jump target the action
// did not resolve itself.
ExecResult RunAction(ScriptLine* action, ExprToken* holder, ScriptLine*& jump);

// One pass of a loop body. Returns true when the loop must stop: a result other than Ok
// and NextIteration (BreakOut included), or a jump out of the body (then `restart` or
// `jump` is set and `result` is Ok).
bool RunLoopBody(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump, ExecResult& result);

// Every runner takes the loop line (its arguments expanded), the result holder, and two
// outputs cleared on entry: `restart` when a Goto aimed at the loop line itself, `jump` for
// any other jump target the body produced. The caller saves and restores the thread's loop
// fields and sets LoopIndex to 1 first.
ExecResult RunCountLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);
ExecResult RunWhileLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);

// The While test of an expanded condition: false when empty or a pure number equal to
// zero, true otherwise.
bool WhileTextIsTrue(const wchar_t* text, size_t length);

// The special loops: the lines of a file, the fields of a text, files and folders, the
// registry. Each reads the loop line's expanded arguments and publishes its current item
// through the thread's loop field of its kind.
ExecResult RunReadFileLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);
ExecResult RunParseLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);
ExecResult RunFilePatternLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);
ExecResult RunRegistryLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump);
