#pragma once
// The line executor: runs lines one after another, follows the control-flow links the
// loader prepared, carries out blocks, IF/ELSE, loops, Goto, Gosub, Return, Exit, Break
// and Continue itself, and hands every other line to the command dispatch. Between lines
// it keeps the program responsive (message checks, SetBatchLines rests, Pause) and records
// the ListLines history. Every script thread ends up here.
#include <windows.h>

#include <cstdint>

#include "base/exec_result.h"

struct ScriptLine;
struct ScriptLabel;
struct ScriptFunc;
struct ExprToken;

enum class ExecMode : int {
    UntilReturn,    // label bodies and thread launches: ends at Return or the end of the list
    UntilBlockEnd,  // a block's inside, a function body: ends at the block-end line
    OneLine,        // the action of an IF or ELSE, a loop body without braces
};

// Runs from `start`. `holder` receives a function's return value (may be absent).
// `jumpTarget`, when given, is cleared on entry and receives the line a Goto wants to
// continue at when that line lies outside the block this call runs.
ExecResult ExecuteLines(ScriptLine* start, ExecMode mode, ExprToken* holder = nullptr,
                        ScriptLine** jumpTarget = nullptr);

// Runs a label's lines as a subroutine (A_ThisLabel is the label meanwhile).
ExecResult RunLabel(ScriptLabel* label);
// Runs a user function's body; the caller binds parameters and locals around it.
ExecResult RunFunctionBody(ScriptFunc* func, ExprToken* holder);

// The run-time lookup of a Goto or Gosub whose label is named by its expanded first
// argument; none after reporting.
ScriptLabel* FindJumpTarget(ScriptLine* line);
// Whether no block around the line opens a function body.
bool IsOutsideFunctions(const ScriptLine* line);

// The line now executing (error reports, A_LineNumber).
ScriptLine* CurrentLine();

// The ListLines history: the most recent lines with the tick count each began at.
struct LineHistoryEntry {
    ScriptLine* Line;
    DWORD Tick;
};
constexpr int LineHistorySize = 400;
const LineHistoryEntry* LineHistory();  // LineHistorySize entries, oldest at LineHistoryIndex()
int LineHistoryIndex();                 // the next slot to write
// Takes the newest entry out again (the ListLines line itself).
void ForgetNewestLineHistoryEntry();
// A waiting line is the newest entry again once the lines of an interrupting thread have
// been recorded after it (with the tick its wait began at).
void RecordLineAgain(ScriptLine* line, DWORD startTick);

// Pacing shared by the executor and the message pump.
struct ExecutionPacing {
    uint64_t LinesSinceRest = 0;
    DWORD LastRestTime = 0;
    DWORD LastPeekTime = 0;
    int32_t InterruptLineLimit = 1000;  // Thread, Interrupt
    int32_t InterruptTimeLimit = 15;    // ms
};
ExecutionPacing& Pacing();

// The persistence test: hotkeys, hotstrings, installed hooks or #Persistent. The hotkey
// subsystem installs the test of its own part; until then only the flag counts.
using PersistenceTest = bool (*)();
void SetPersistenceTest(PersistenceTest test);
bool IsScriptPersistent();

// What the executor needs of the message pump between lines, which the pump (above the
// executor) registers at start-up: let waiting messages through, rest for SetBatchLines'
// sleep, or wait about one tick while the thread is paused. Until then nothing is pumped.
enum class BetweenLines : uint8_t { MessagesWaiting, BatchRest, Paused };
using BetweenLinesPump = void (*)(BetweenLines why);
void SetBetweenLinesPump(BetweenLinesPump pump);

// Connects the executor to the modules that ask about the running line and function
// (error attribution of variables, the function whose locals names resolve to).
void InstallExecutorHooks();
