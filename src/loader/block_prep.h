#pragma once
// The two passes that finish the line list once every line exists, so that the executor
// never has to search: MatchBlocks matches braces, gives every line its parent, resolves
// function calls and compiles every expression; LinkBranches pairs each IF with its ELSE,
// tells every IF, ELSE and loop where execution continues past its action, resolves the
// literal label names of Goto, Gosub and the commands that name labels, and checks where
// Break, Continue and ELSE may stand.
//
// Links left in each line (the per-line data is read through loader/line_data.h):
//   EnclosingBlock  the innermost "{" around the line; for the action line of an IF, ELSE
//                   or loop (a "{" that opens the action included) that IF, ELSE or loop
//                   line; none at the top level.
//   JumpLine        "{": the line after its "}". IF: its ELSE, or the line after its action.
//                   ELSE and loops: the line after their action (a loop that is the action
//                   of an IF followed by an ELSE points at that ELSE). Goto, Gosub and
//                   GroupAdd with a literal label: the ScriptLabel (read it with JumpLabel).
//   LoadValue       Gosub inside a function body to a label outside every function: 1.
//                   OnExit, Hotkey and SetTimer with a literal label: the ScriptLabel (read
//                   it with LoadValueLabel).
// Every failure is reported with ReportLineError on the offending line and ends the pass.
#include <cstdint>

#include "base/exec_result.h"
#include "loader/line_data.h"
#include "loader/command_table.h"
#include "loader/line_construction.h"
#include "loader/script_line.h"

struct ScriptLabel;

// A "{" found while this many blocks are open is "Nesting too deep.".
constexpr int MaxBlockNesting = 1001;

// IF-type lines: the legacy comparisons, the expression IF and the named IF commands.
constexpr bool IsIfTypeCommand(CommandId id) { return id >= CmdIfIn && id <= CmdIfMsgBox; }

// The block pass, from `start` (which must be present) to the end of the list. Inside a
// block (`inBlock`, with `parent` its "{") it returns the "}" that closes that block, or
// none without a report when the list ends first (the caller reports the missing brace).
// At the top level it returns the last line of the list. Returns none after a report.
// Blocks are walked without recursion, so nesting depth costs no stack.
ScriptLine* MatchBlocks(ScriptLine* start, bool inBlock = false, ScriptLine* parent = nullptr);

// The block pass over one line that is not part of the list (an #If expression): only
// its expressions are prepared, whatever its command. Fail has been reported.
ExecResult PrepareDetachedLine(ScriptLine& line);

enum class BranchMode : uint8_t {
    TopLevel,  // to the end of the list; returns its last line
    InBlock,   // to the "}" that closes the current block; returns that "}"
    OneLine,   // one line, counting an IF with its ELSE, a loop with its body and a block
               // as one; returns the line after it (none when the list ends there)
};

// Which loops enclose a line, by the four loop kinds that have loop variables of their
// own. A slot holds the loop kind (the LoadValue of a loop line) when such a loop encloses
// the line, or OtherLoopKind when only loops of other kinds do. A loop whose kind is
// decided at run time might be a file-pattern, registry or file-reading loop and marks
// those three slots as its own.
struct EnclosingLoops {
    static constexpr uint8_t OtherLoopKind = 0xFF;
    uint8_t FilePattern = 0;
    uint8_t Registry = 0;
    uint8_t ReadFile = 0;
    uint8_t Parse = 0;

    bool InsideLoop() const { return (FilePattern | Registry | ReadFile | Parse) != 0; }
    // The loops of a line inside the body of `loopLine` (Loop, While or Repeat).
    EnclosingLoops Entering(const ScriptLine& loopLine) const;
};

// The IF/ELSE and jump pass, run after MatchBlocks and after the final Exit lines exist.
// Returns the line described by the mode, or none after a report. Like MatchBlocks it keeps
// its own stack, so long ELSE-IF chains and deep nesting cost no call depth.
ScriptLine* LinkBranches(ScriptLine* start, BranchMode mode = BranchMode::TopLevel, EnclosingLoops loops = {});

// The load-time check of a Goto or Gosub whose first argument is a literal label name:
// finds the label, stores it as the line's JumpLine, and refuses a label inside a block
// that does not enclose the line. Returns none after reporting.
ScriptLabel* CheckJumpTarget(ScriptLine* line);
