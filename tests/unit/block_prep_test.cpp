// The block pass and the IF/ELSE and jump pass over hand-built line lists: the links they
// leave for the executor, and every load error they report.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/script_context.h"
#include "loader/arg_refs.h"
#include "loader/block_prep.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "names/labels.h"
#include "loader/script_line.h"

// Builds short linked lists of script lines by hand, runs the load passes over them and compares
// the links, labels and reports that result. Some tests check one list field by field; others give
// RunCases a table of small builders, each expecting either a successful load or one exact message
// on one exact line. MatchBlocks has to succeed before LinkBranches runs, and PrepareAll keeps
// that order. Labels, functions, captured reports and the pending error line outlive a single
// list, so label names get a prefix per builder, the function is defined once, and the error state
// is cleared before each test and table case.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// Lines made directly in the script arena and linked here, so the passes see exactly the
// list a test describes. Labels live in the one process-wide label list, so each builder
// gives its label names a prefix of its own.
class LineBuilder {
public:
    // The counter is static and goes up with every builder, so the first one names its labels
    // "bp1_..." and the second "bp2_...". Two cases can then both ask for a label "tick" without
    // meeting in the shared label list.
    LineBuilder() : prefix_(L"bp" + std::to_wstring(++builders_) + L"_") {}

    // Appends one line and returns it for the test to adjust or compare later. The line and its
    // arguments are placed in the script arena and the builder has no code to free them, so the
    // returned pointer doesn't depend on the builder staying alive. ArgCount is a uint8_t, which
    // limits a line to 255 arguments.
    ScriptLine* Add(CommandId command, std::initializer_list<const wchar_t*> args = {}) {
        PermArena& arena = ScriptArena();
        auto* line = new (arena.Allocate(sizeof(ScriptLine))) ScriptLine();
        line->Command = command;
        line->ArgCount = uint8_t(args.size());
        if (args.size()) {
            line->Args = static_cast<LineArg*>(arena.Allocate(sizeof(LineArg) * args.size()));
            int i = 0;
            for (const wchar_t* text : args) {
                // The arena hands out raw storage, so each argument is constructed in place before
                // its fields are set. This gives the members that aren't assigned here whatever
                // starting value LineArg defines.
                LineArg* arg = new (&line->Args[i++]) LineArg();
                // Callers often pass c_str() of a temporary string that dies at the end of their
                // statement, so the argument takes its text from the arena and not the caller's
                // pointer.
                arg->Text = arena.CopyText(text);
                arg->Length = uint16_t(wcslen(text));
            }
        }
        line->Predecessor = last_;
        // The first line has no predecessor and becomes the head. Each later one is hooked behind
        // the previous tail, so the list is linked both ways after every Add and can be handed to
        // a pass at any point.
        if (last_) last_->Successor = line; else first_ = line;
        last_ = line;
        // Several labels may be waiting, and all of them then point at this same line. Clearing
        // the list afterwards keeps the next Add from moving them on to a later line.
        for (ScriptLabel* label : waiting_) label->Line = line;
        waiting_.clear();
        return line;
    }

    // A "{" that opens a function body.
    ScriptLine* AddFunctionBody() {
        ScriptLine* line = Add(CmdBlockBegin);
        // Set after Add has linked the line, which is early enough because the passes read the
        // list only once it is finished. This value is what tells a function's brace from the
        // ordinary ones made by a plain Add(CmdBlockBegin).
        line->LoadValue = 1;
        return line;
    }

    // A label for the next line added.
    ScriptLabel* Label(const wchar_t* name) {
        std::wstring full = Name(name);
        // EXPECT is used because googletest's ASSERT macros return without a value and so don't
        // compile in a function that returns a pointer.
        EXPECT_EQ(CreateLabel(full.c_str(), full.size(), false), ExecResult::Ok);
        waiting_.push_back(LastLabel());
        return LastLabel();
    }

    // Gives the full name a label has in the shared list, such as "bp1_top" for "top" in the first
    // builder. It only joins text and needs no label to exist, so a jump can name a label that is
    // added further down, or one that is never created.
    std::wstring Name(const wchar_t* name) const { return prefix_ + name; }
    ScriptLine* First() const { return first_; }
    ScriptLine* Last() const { return last_; }

private:
    static inline int builders_ = 0;
    std::wstring prefix_;
    ScriptLine* first_ = nullptr;
    ScriptLine* last_ = nullptr;
    std::vector<ScriptLabel*> waiting_;
};

// Makes argument `index` a text built at run time from one %name% reference.
void MakeRunTimeText(ScriptLine* line, int index) {
    LineArg& arg = line->Args[index];
    // Two entries are allocated and constructed but only the first is filled in; the second stays
    // as its constructor leaves it.
    auto* refs = static_cast<ArgRef*>(ScriptArena().Allocate(2 * sizeof(ArgRef)));
    new (&refs[0]) ArgRef();
    new (&refs[1]) ArgRef();
    refs[0].Position = arg.Text;
    // The reference spans the whole argument, percent signs included: for "%where%" that is 7
    // characters starting at the first one. The argument must therefore hold a single reference
    // and no literal text around it.
    refs[0].RefLength = arg.Length;
    arg.Refs = refs;
}

// Makes argument `index` an expression whose text starts with a call of the function named
// by its first `nameLength` characters.
void MakeCallExpression(ScriptLine* line, int index, size_t nameLength) {
    LineArg& arg = line->Args[index];
    arg.HoldsExpression = 1;
    auto* refs = static_cast<ArgRef*>(ScriptArena().Allocate(2 * sizeof(ArgRef)));
    new (&refs[0]) ArgRef();
    new (&refs[1]) ArgRef();
    refs[0].Position = arg.Text;
    // Only the name is covered, not the parenthesis or the parameters. "NoSuchFunctionAnywhere(1)"
    // is passed with a length of 22, and that is the part the error report later shows in
    // brackets.
    refs[0].RefLength = uint16_t(nameLength);
    refs[0].CallsFunction = 1;
    arg.Refs = refs;
}

// Both passes, in load order; false when either failed.
bool PrepareAll(const LineBuilder& lines) {
    // The && stops after a failed MatchBlocks, so LinkBranches doesn't run on a list whose blocks
    // weren't matched and can't add a second report to the first.
    return MatchBlocks(lines.First()) != nullptr && LinkBranches(lines.First()) != nullptr;
}

// The message (and bracketed detail) of the one report made since the test began.
std::wstring OnlyReport() {
    const auto& reports = CapturedErrorReports();
    // A wrong count comes back as text, such as L"<0 reports>" or L"<2 reports>". The caller's
    // comparison then fails and its output shows how many there were, with no separate check of
    // the size.
    if (reports.size() != 1) return L"<" + std::to_wstring(reports.size()) + L" reports>";
    const std::wstring& text = reports.front();
    size_t colon = text.find(L": ");
    // Drops everything up to and including the first ": ", so the tests don't depend on what the
    // report puts in front of its message. A report with no such separator is returned whole.
    return colon == std::wstring::npos ? text : text.substr(colon + 2);
}

// The line that the latest load error was pinned to. It is plain stored state, so it must be reset
// before a pass runs; otherwise the line of an earlier failure could be taken for the current one.
ScriptLine* ReportedLine() { return Script().PendingErrorLine; }

// A function the script defines (the function list is process-wide, so it is made once).
constexpr wchar_t DefinedFunction[] = L"BlockPrepDefined";
// sizeof counts the terminating null as well, hence the minus one: the array has 17 elements and
// the name 16 characters.
constexpr size_t DefinedFunctionLength = sizeof(DefinedFunction) / sizeof(wchar_t) - 1;
// A user function with one parameter, as its header line would define it.
ScriptFunc* DefineFunction() {
    // More than one test calls this, in whatever order or selection the runner uses. The lookup
    // makes the second call return the existing function instead of defining the same name again.
    if (ScriptFunc* func = LookupFunction(DefinedFunction, DefinedFunctionLength)) return func;
    std::wstring header = std::wstring(DefinedFunction) + L"(p)";
    // The definition is opened with the full header text, "BlockPrepDefined(p)", and closed at
    // once, with no body lines in between. The later lookup uses the bare name without the
    // parameter list.
    if (StartFunctionDefinition(header.c_str(), header.size()) != ExecResult::Ok) return nullptr;
    EndFunctionDefinition();
    return LookupFunction(DefinedFunction, DefinedFunctionLength);
}

class BlockPrepTest : public ::testing::Test {
protected:
    // Runs once per TEST_F, not once per table entry. Tests that fail on purpose more than once
    // have to clear the reports themselves in between.
    void SetUp() override {
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
    }
};

// A case builds a list and returns the line it is about: the one that must carry the
// report, or the one whose links an accepted case checks.
struct Case {
    const char* Name;
    std::function<ScriptLine*(LineBuilder&)> Build;
    const wchar_t* Message;  // nullptr: the list must load
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A table holds many cases within one test, and SetUp ran only before the first. Without
        // this reset, OnlyReport would count the reports of earlier failing cases too.
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
        LineBuilder lines;
        // The returned line is compared only when the case expects a message. For a case that must
        // load, the checks are that both passes succeed and that nothing was reported.
        ScriptLine* subject = c.Build(lines);
        bool loaded = PrepareAll(lines);
        if (!c.Message) {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(CapturedErrorReports().empty()) << (CapturedErrorReports().empty() ? "" : "reported");
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(OnlyReport(), c.Message);
            // A right message on the wrong line is still a failure, since the line is what tells
            // the script's author where to look. Many cases differ from each other only in this.
            EXPECT_EQ(ReportedLine(), subject);
        }
    }
}

TEST_F(BlockPrepTest, IfAndElseContinuePastTheirActions) {
    LineBuilder lines;
    ScriptLine* ifLine = lines.Add(CmdIfExpression, {L"x"});
    ScriptLine* ifAction = lines.Add(CmdMsgBox, {L"a"});
    ScriptLine* elseLine = lines.Add(CmdElse);
    ScriptLine* elseAction = lines.Add(CmdMsgBox, {L"b"});
    ScriptLine* after = lines.Add(CmdMsgBox, {L"c"});
    ScriptLine* exitLine = lines.Add(CmdExit);

    // On success a pass returns the last line of the list and on failure null. PrepareAll looks
    // only at the difference between null and not null; here the exact line is checked as well.
    EXPECT_EQ(MatchBlocks(lines.First()), exitLine);
    EXPECT_EQ(LinkBranches(lines.First()), exitLine);
    EXPECT_EQ(ifLine->JumpLine, elseLine);
    EXPECT_EQ(elseLine->JumpLine, after);
    // An IF or ELSE counts as the enclosing block of its single action even without braces. The IF
    // and ELSE lines themselves, and the line after them, stay at the top level with a null
    // EnclosingBlock.
    EXPECT_EQ(ifAction->EnclosingBlock, ifLine);
    EXPECT_EQ(elseAction->EnclosingBlock, elseLine);
    EXPECT_EQ(ifLine->EnclosingBlock, nullptr);
    EXPECT_EQ(elseLine->EnclosingBlock, nullptr);
    EXPECT_EQ(after->EnclosingBlock, nullptr);
    EXPECT_EQ(after->JumpLine, nullptr);
    EXPECT_TRUE(CapturedErrorReports().empty());
}

TEST_F(BlockPrepTest, BlocksGiveParentsAndJumpPastTheirClosingBrace) {
    LineBuilder lines;
    ScriptLine* loop = lines.Add(CmdLoop, {L"3"});
    loop->LoadValue = 2;
    ScriptLine* open = lines.Add(CmdBlockBegin);
    ScriptLine* first = lines.Add(CmdMsgBox, {L"a"});
    ScriptLine* ifLine = lines.Add(CmdIfEqual, {L"x", L"1"});
    ScriptLine* breakLine = lines.Add(CmdBreak);
    ScriptLine* innerOpen = lines.Add(CmdBlockBegin);
    ScriptLine* innerLine = lines.Add(CmdMsgBox, {L"b"});
    ScriptLine* innerClose = lines.Add(CmdBlockEnd);
    ScriptLine* close = lines.Add(CmdBlockEnd);
    ScriptLine* after = lines.Add(CmdMsgBox, {L"c"});
    lines.Add(CmdExit);

    ASSERT_TRUE(PrepareAll(lines));
    EXPECT_EQ(loop->JumpLine, after);
    // The outer brace belongs to the loop, while the lines between the braces belong to the brace
    // and not to the loop directly. Climbing from a line to its loop therefore goes one
    // EnclosingBlock at a time, as from the break: IF, brace, loop.
    EXPECT_EQ(open->EnclosingBlock, loop);  // the brace is the loop's action
    EXPECT_EQ(open->JumpLine, after);
    EXPECT_EQ(first->EnclosingBlock, open);
    EXPECT_EQ(ifLine->EnclosingBlock, open);
    EXPECT_EQ(breakLine->EnclosingBlock, ifLine);
    // The break is the IF's whole action, so the brace after it starts a separate block. That is
    // why the IF continues at the brace, and why the brace's parent is the outer block and not the
    // IF.
    EXPECT_EQ(ifLine->JumpLine, innerOpen);
    EXPECT_EQ(innerOpen->EnclosingBlock, open);
    EXPECT_EQ(innerOpen->JumpLine, close);
    EXPECT_EQ(innerLine->EnclosingBlock, innerOpen);
    EXPECT_EQ(innerClose->EnclosingBlock, innerOpen);
    // A closing brace has its own opening brace as parent, not the block around the pair.
    EXPECT_EQ(close->EnclosingBlock, open);
    EXPECT_EQ(after->EnclosingBlock, nullptr);
}

TEST_F(BlockPrepTest, ElseAfterALoopPairsWithTheIfWhoseActionIsTheLoop) {
    LineBuilder lines;
    ScriptLine* ifLine = lines.Add(CmdIfExpression, {L"x"});
    ScriptLine* loop = lines.Add(CmdWhile, {L"y"});
    ScriptLine* body = lines.Add(CmdMsgBox, {L"a"});
    ScriptLine* elseLine = lines.Add(CmdElse);
    ScriptLine* elseAction = lines.Add(CmdMsgBox, {L"b"});
    ScriptLine* after = lines.Add(CmdExit);

    ASSERT_TRUE(PrepareAll(lines));
    EXPECT_EQ(ifLine->JumpLine, elseLine);
    // The loop's body is the one line below it, so the line after the loop is the ELSE. The loop
    // links to it like any other next line, although the ELSE belongs to the IF above.
    EXPECT_EQ(loop->JumpLine, elseLine);
    EXPECT_EQ(loop->EnclosingBlock, ifLine);
    EXPECT_EQ(body->EnclosingBlock, loop);
    EXPECT_EQ(elseLine->JumpLine, after);
    EXPECT_EQ(elseAction->EnclosingBlock, elseLine);
}

TEST_F(BlockPrepTest, NestedIfTakesTheFirstElseAndTheOuterIfTheSecond) {
    LineBuilder lines;
    ScriptLine* outer = lines.Add(CmdIfExpression, {L"a"});
    ScriptLine* inner = lines.Add(CmdIfExpression, {L"b"});
    lines.Add(CmdMsgBox, {L"1"});
    ScriptLine* innerElse = lines.Add(CmdElse);
    lines.Add(CmdMsgBox, {L"2"});
    ScriptLine* outerElse = lines.Add(CmdElse);
    lines.Add(CmdMsgBox, {L"3"});
    ScriptLine* after = lines.Add(CmdExit);

    ASSERT_TRUE(PrepareAll(lines));
    EXPECT_EQ(inner->JumpLine, innerElse);
    // The inner ELSE continues at the line after its action, which happens to be the outer ELSE.
    // Both the inner pair and the outer IF thus lead to the same line, by different rules.
    EXPECT_EQ(innerElse->JumpLine, outerElse);
    EXPECT_EQ(outer->JumpLine, outerElse);
    EXPECT_EQ(outerElse->JumpLine, after);
}

TEST_F(BlockPrepTest, LongElseIfChainsAndDeepIfNestingLoad) {
    // In the chain each IF after the first is the action of the ELSE before it, and in the second
    // list each IF is the action of the one above. Both are therefore 50,000 levels deep, and a
    // pass that recursed once per level could run out of stack.
    constexpr int Count = 50000;
    LineBuilder chain;
    std::vector<ScriptLine*> ifs, elses;
    for (int i = 0; i < Count; ++i) {
        ifs.push_back(chain.Add(CmdIfEqual, {L"x", L"1"}));
        chain.Add(CmdMsgBox, {L"a"});
        elses.push_back(chain.Add(CmdElse));
    }
    chain.Add(CmdMsgBox, {L"last"});
    ScriptLine* chainEnd = chain.Add(CmdExit);
    ASSERT_TRUE(PrepareAll(chain));
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(ifs[i]->JumpLine, elses[i]) << i;
        // The action of every ELSE is the entire rest of the chain, so all of them continue at the
        // same line after it, from the first to the last.
        ASSERT_EQ(elses[i]->JumpLine, chainEnd) << i;
    }

    LineBuilder nest;
    std::vector<ScriptLine*> nested;
    for (int i = 0; i < Count; ++i) nested.push_back(nest.Add(CmdIfEqual, {L"x", L"1"}));
    ScriptLine* action = nest.Add(CmdMsgBox, {L"a"});
    ScriptLine* nestEnd = nest.Add(CmdExit);
    ASSERT_TRUE(PrepareAll(nest));
    EXPECT_EQ(action->EnclosingBlock, nested.back());
    // None of these IFs has an ELSE and the single message box ends them all together, so each one
    // skips to the exit line. ASSERT stops at the first mismatch instead of printing thousands.
    for (ScriptLine* line : nested) ASSERT_EQ(line->JumpLine, nestEnd);
}

// Builds `depth` nested blocks around one line; returns the opening braces, outermost first.
std::vector<ScriptLine*> NestBlocks(LineBuilder& lines, int depth) {
    std::vector<ScriptLine*> opens;
    for (int i = 0; i < depth; ++i) opens.push_back(lines.Add(CmdBlockBegin));
    lines.Add(CmdMsgBox, {L"deep"});
    // The closing braces follow each other directly and the exit line comes last, so the outermost
    // brace's jump target is the builder's Last(). A depth of 3 gives 8 lines: three opening
    // braces, the message box, three closing braces and the exit.
    for (int i = 0; i < depth; ++i) lines.Add(CmdBlockEnd);
    lines.Add(CmdExit);
    return opens;
}

TEST_F(BlockPrepTest, ThousandAndOneNestedBlocksLoad) {
    LineBuilder lines;
    // Exactly the limit must still load; the next test adds one level. Together they fix the
    // comparison on both sides, so an off-by-one in either direction makes one of them fail.
    std::vector<ScriptLine*> opens = NestBlocks(lines, MaxBlockNesting);
    ASSERT_TRUE(PrepareAll(lines));
    EXPECT_TRUE(CapturedErrorReports().empty());
    EXPECT_EQ(opens.front()->JumpLine, lines.Last());
    EXPECT_EQ(opens.back()->EnclosingBlock, opens[opens.size() - 2]);
    EXPECT_EQ(opens.back()->Successor->EnclosingBlock, opens.back());
}

TEST_F(BlockPrepTest, OneMoreNestedBlockIsTooDeep) {
    LineBuilder lines;
    std::vector<ScriptLine*> opens = NestBlocks(lines, MaxBlockNesting + 1);
    // Only the first pass is called, so the depth has to be checked there. The report belongs to
    // the innermost brace, the first one that goes over the limit, and not to the outermost.
    EXPECT_EQ(MatchBlocks(lines.First()), nullptr);
    EXPECT_EQ(OnlyReport(), L"Nesting too deep.");
    EXPECT_EQ(ReportedLine(), opens.back());
}

TEST_F(BlockPrepTest, JumpsMayLeaveBlocksButNotEnterThem) {
    RunCases({
        {"goto out of a block to the top level",
         [](LineBuilder& b) {
             b.Label(L"top");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdLoop);
             b.Add(CmdBlockBegin);
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"top").c_str()});
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return jump;
         },
         nullptr},
        {"goto within its own block",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             // The jump is added before its label exists. This works because a jump line holds
             // only the name until the passes run, and by then the whole list and its labels are
             // in place.
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"here").c_str()});
             b.Label(L"here");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return jump;
         },
         nullptr},
        {"goto from a nested block to its enclosing block",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             b.Label(L"outer");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdBlockBegin);
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"outer").c_str()});
             b.Add(CmdBlockEnd);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return jump;
         },
         nullptr},
        {"goto into a block from the top level",
         [](LineBuilder& b) {
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"inside").c_str()});
             b.Add(CmdBlockBegin);
             b.Label(L"inside");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return jump;
         },
         L"A Goto/Gosub must not jump into a block that doesn't enclose it."},
        {"gosub into a sibling block",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             // Both blocks are at the same depth, so comparing depths wouldn't catch this. What
             // counts is whether the target's enclosing block is also one that encloses the jump,
             // and the first block doesn't contain the second.
             ScriptLine* jump = b.Add(CmdGosub, {b.Name(L"sibling").c_str()});
             b.Add(CmdBlockEnd);
             b.Add(CmdBlockBegin);
             b.Label(L"sibling");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return jump;
         },
         L"A Goto/Gosub must not jump into a block that doesn't enclose it."},
        {"goto to the single-line action of an IF",
         [](LineBuilder& b) {
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"action").c_str()});
             b.Add(CmdIfExpression, {L"x"});
             // The target has no braces around it, but its EnclosingBlock is the IF line, which
             // doesn't enclose the Goto. The rule for blocks therefore covers single-line actions
             // too.
             b.Label(L"action");
             b.Add(CmdMsgBox, {L"target"});
             b.Add(CmdExit);
             return jump;
         },
         L"A Goto/Gosub must not jump into a block that doesn't enclose it."},
        {"goto to a label that does not exist",
         [](LineBuilder& b) {
             ScriptLine* jump = b.Add(CmdGoto, {b.Name(L"nowhere").c_str()});
             b.Add(CmdExit);
             return jump;
         },
         L"Target label does not exist."},
        {"goto without a label",
         [](LineBuilder& b) {
             ScriptLine* jump = b.Add(CmdGoto);
             b.Add(CmdExit);
             return jump;
         },
         L"Target label does not exist."},
        {"goto to a label named at run time",
         [](LineBuilder& b) {
             ScriptLine* jump = b.Add(CmdGoto, {L"%where%"});
             // With a reference in the argument the target isn't known at load time, so neither a
             // missing label nor a jump into a block can be reported yet.
             MakeRunTimeText(jump, 0);
             b.Add(CmdExit);
             return jump;
         },
         nullptr},
    });
}

TEST_F(BlockPrepTest, LiteralJumpTargetsAreResolvedIntoTheLine) {
    LineBuilder lines;
    ScriptLabel* label = lines.Label(L"target");
    lines.Add(CmdMsgBox, {L"target"});
    ScriptLine* jump = lines.Add(CmdGoto, {lines.Name(L"TARGET").c_str()});  // any case
    ScriptLine* runTime = lines.Add(CmdGosub, {L"%where%"});
    MakeRunTimeText(runTime, 0);
    lines.Add(CmdExit);
    ASSERT_TRUE(PrepareAll(lines));
    // The label found during loading is kept in the line itself. The run-time Gosub below must
    // keep a null JumpLine, which shows that its target is still open.
    EXPECT_EQ(JumpLabel(*jump), label);
    EXPECT_EQ(runTime->JumpLine, nullptr);
}

TEST_F(BlockPrepTest, GosubFromAFunctionToAnOutsideLabelSetsAsideTheFunction) {
    LineBuilder lines;
    lines.Label(L"outside");
    lines.Add(CmdMsgBox, {L"global"});
    lines.Add(CmdReturn);
    lines.AddFunctionBody();
    ScriptLine* toOutside = lines.Add(CmdGosub, {lines.Name(L"outside").c_str()});
    ScriptLine* toInside = lines.Add(CmdGosub, {lines.Name(L"inside").c_str()});
    lines.Label(L"inside");
    lines.Add(CmdMsgBox, {L"local"});
    lines.Add(CmdReturn);
    lines.Add(CmdBlockEnd);
    ScriptLine* fromTop = lines.Add(CmdGosub, {lines.Name(L"outside").c_str()});
    lines.Add(CmdExit);

    ASSERT_TRUE(PrepareAll(lines));
    // The label is at the top level, outside the function body that holds this Gosub, so the line
    // is marked with 1. The next Gosub goes to a label in the same body and keeps 0.
    EXPECT_EQ(toOutside->LoadValue, 1u);
    EXPECT_EQ(toInside->LoadValue, 0u);
    EXPECT_EQ(fromTop->LoadValue, 0u);  // the function body has ended
}

TEST_F(BlockPrepTest, BreakAndContinueMustBeInsideALoop) {
    RunCases({
        {"break directly inside an IF inside a loop",
         [](LineBuilder& b) {
             b.Add(CmdLoop);
             b.Add(CmdIfExpression, {L"x"});
             // The parent of the break is the IF, not the loop, so the check has to climb through
             // enclosing lines until it meets a loop or runs out of them.
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdExit);
             return line;
         },
         nullptr},
        {"continue in a block of a while loop",
         [](LineBuilder& b) {
             b.Add(CmdWhile, {L"x"})->LoadValue = 7;
             b.Add(CmdBlockBegin);
             b.Add(CmdIfExpression, {L"y"});
             b.Add(CmdBlockBegin);
             ScriptLine* line = b.Add(CmdContinue);
             b.Add(CmdBlockEnd);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return line;
         },
         nullptr},
        {"break as the ELSE action inside a parsing loop",
         [](LineBuilder& b) {
             b.Add(CmdLoop, {L"Parse", L"v"})->LoadValue = 6;
             b.Add(CmdBlockBegin);
             b.Add(CmdIfExpression, {L"x"});
             b.Add(CmdMsgBox, {L"a"});
             b.Add(CmdElse);
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return line;
         },
         nullptr},
        {"break in a repeat block",
         [](LineBuilder& b) {
             b.Add(CmdRepeat, {L"0"});
             b.Add(CmdBlockBegin);
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return line;
         },
         nullptr},
        {"break at the top level",
         [](LineBuilder& b) {
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdExit);
             return line;
         },
         L"Break/Continue must be enclosed by a Loop."},
        {"break after the loop's body",
         [](LineBuilder& b) {
             b.Add(CmdLoop, {L"3"})->LoadValue = 2;
             b.Add(CmdMsgBox, {L"body"});
             // The loop has no braces, so its body is just the message box. This line follows the
             // loop in the list but has no enclosing block at all.
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdExit);
             return line;
         },
         L"Break/Continue must be enclosed by a Loop."},
        {"break in a function that a loop calls",
         [](LineBuilder& b) {
             b.Add(CmdLoop);
             b.Add(CmdExpressionLine, {L"f()"});
             // The function body comes after the loop's single action and so lies outside the
             // loop. Enclosure follows the position of lines in the script, not which code calls
             // which, so the break has no loop to leave.
             b.AddFunctionBody();
             ScriptLine* line = b.Add(CmdBreak);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return line;
         },
         L"Break/Continue must be enclosed by a Loop."},
    });
}

TEST_F(BlockPrepTest, SetTimerNeedsAnExistingLabelAndAValidPeriod) {
    // `period` null: SetTimer with the label alone.
    auto timer = [](const wchar_t* period, bool periodBuiltAtRunTime = false, bool periodIsExpression = false) {
        return [=](LineBuilder& b) {
            b.Label(L"tick");
            b.Add(CmdReturn);
            std::wstring name = b.Name(L"tick");
            ScriptLine* line = period ? b.Add(CmdSetTimer, {name.c_str(), period}) : b.Add(CmdSetTimer, {name.c_str()});
            if (periodBuiltAtRunTime) MakeRunTimeText(line, 1);
            if (periodIsExpression) line->Args[1].HoldsExpression = 1;
            b.Add(CmdExit);
            return line;
        };
    };
    RunCases({
        {"no period", timer(nullptr), nullptr},
        {"250", timer(L"250"), nullptr},
        {"-1", timer(L"-1"), nullptr},
        {"hexadecimal", timer(L"0x10"), nullptr},
        {"On", timer(L"On"), nullptr},
        {"off in lower case", timer(L"off"), nullptr},
        {"empty period", timer(L""), nullptr},
        {"period built at run time", timer(L"%p%", true), nullptr},
        {"period as an expression", timer(L"Fast", false, true), nullptr},
        {"Fast", timer(L"Fast"), L"Parameter #2 invalid"},
        {"decimal fraction", timer(L"2.5"), L"Parameter #2 invalid"},
        {"missing label",
         [](LineBuilder& b) {
             ScriptLine* line = b.Add(CmdSetTimer, {b.Name(L"absent").c_str(), L"100"});
             b.Add(CmdExit);
             return line;
         },
         L"Target label does not exist."},
        {"label built at run time",
         [](LineBuilder& b) {
             ScriptLine* line = b.Add(CmdSetTimer, {L"%which%", L"100"});
             MakeRunTimeText(line, 0);
             b.Add(CmdExit);
             return line;
         },
         nullptr},
    });

    LineBuilder lines;
    ScriptLabel* label = lines.Label(L"tick");
    lines.Add(CmdReturn);
    ScriptLine* line = lines.Add(CmdSetTimer, {lines.Name(L"tick").c_str(), L"250"});
    lines.Add(CmdExit);
    ASSERT_TRUE(PrepareAll(lines));
    // SetTimer's label is read back through LoadValueLabel, whereas a Goto keeps its own where
    // JumpLabel finds it.
    EXPECT_EQ(LoadValueLabel(*line), label);
}

TEST_F(BlockPrepTest, CommandsThatNameLabelsNeedThemToExist) {
    // Wraps a command and a function that makes its arguments into a case builder. The arguments
    // need a function because label names depend on the prefix of a builder that RunCases creates
    // only later.
    auto withLabel = [](CommandId command, std::function<std::vector<std::wstring>(const LineBuilder&)> args) {
        return [=](LineBuilder& b) {
            b.Label(L"lbl");
            b.Add(CmdReturn);
            std::vector<std::wstring> texts = args(b);
            ScriptLine* line = nullptr;
            switch (texts.size()) {
                case 1: line = b.Add(command, {texts[0].c_str()}); break;
                case 2: line = b.Add(command, {texts[0].c_str(), texts[1].c_str()}); break;
                // This branch reads four texts, so the argument function must return one, two or
                // four of them.
                default: line = b.Add(command, {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str()});
            }
            b.Add(CmdExit);
            return line;
        };
    };
    using Args = std::vector<std::wstring>;
    RunCases({
        {"OnExit with a label", withLabel(CmdOnExit, [](const LineBuilder& b) { return Args{b.Name(L"lbl")}; }), nullptr},
        {"OnExit with no label", withLabel(CmdOnExit, [](const LineBuilder&) { return Args{L""}; }), nullptr},
        {"OnExit with a missing label",
         withLabel(CmdOnExit, [](const LineBuilder& b) { return Args{b.Name(L"gone")}; }),
         L"Target label does not exist."},
        {"Hotkey with a label",
         withLabel(CmdHotkey, [](const LineBuilder& b) { return Args{L"^a", b.Name(L"lbl")}; }), nullptr},
        {"Hotkey with Toggle", withLabel(CmdHotkey, [](const LineBuilder&) { return Args{L"^a", L"toggle"}; }), nullptr},
        {"Hotkey with an AltTab word",
         withLabel(CmdHotkey, [](const LineBuilder&) { return Args{L"!x", L"ShiftAltTab"}; }), nullptr},
        {"Hotkey IfWinActive form",
         withLabel(CmdHotkey, [](const LineBuilder&) { return Args{L"IfWinActive", L"Untitled"}; }), nullptr},
        {"Hotkey with a missing label",
         withLabel(CmdHotkey, [](const LineBuilder& b) { return Args{L"^a", b.Name(L"gone")}; }),
         L"Target label does not exist."},
        {"GroupAdd with a label",
         withLabel(CmdGroupAdd, [](const LineBuilder& b) { return Args{L"g", L"Untitled", L"", b.Name(L"lbl")}; }),
         nullptr},
        {"GroupAdd with an empty fourth argument",
         withLabel(CmdGroupAdd, [](const LineBuilder&) { return Args{L"g", L"Untitled", L"", L""}; }), nullptr},
        {"GroupAdd with a missing label",
         withLabel(CmdGroupAdd, [](const LineBuilder& b) { return Args{L"g", L"Untitled", L"", b.Name(L"gone")}; }),
         L"Target label does not exist."},
    });

    LineBuilder lines;
    ScriptLabel* label = lines.Label(L"lbl");
    lines.Add(CmdReturn);
    ScriptLine* onExit = lines.Add(CmdOnExit, {lines.Name(L"lbl").c_str()});
    ScriptLine* hotkey = lines.Add(CmdHotkey, {L"^a", lines.Name(L"lbl").c_str()});
    ScriptLine* group = lines.Add(CmdGroupAdd, {L"g", L"Untitled", L"", lines.Name(L"lbl").c_str()});
    lines.Add(CmdExit);
    ASSERT_TRUE(PrepareAll(lines));
    EXPECT_EQ(LoadValueLabel(*onExit), label);
    EXPECT_EQ(LoadValueLabel(*hotkey), label);
    // GroupAdd keeps its label where a Goto does, while OnExit and Hotkey use the place that
    // SetTimer uses. Code that reads the label has to pick the accessor that fits the command.
    EXPECT_EQ(JumpLabel(*group), label);
}

TEST_F(BlockPrepTest, BraceErrors) {
    RunCases({
        {"block never closed",
         [](LineBuilder& b) {
             ScriptLine* open = b.Add(CmdBlockBegin);
             b.Add(CmdMsgBox, {L"a"});
             b.Add(CmdExit);
             return open;
         },
         L"Missing \"}\""},
        {"inner block closed, outer not",
         [](LineBuilder& b) {
             ScriptLine* open = b.Add(CmdBlockBegin);
             b.Add(CmdBlockBegin);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             // The inner pair is complete, so the outer brace is the one still open at the end of
             // the list. In the next case both are open and the inner one is reported: it is
             // always the innermost brace left unclosed.
             return open;
         },
         L"Missing \"}\""},
        {"neither block closed",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             ScriptLine* inner = b.Add(CmdBlockBegin);
             b.Add(CmdExit);
             return inner;
         },
         L"Missing \"}\""},
        {"closing brace without an opening one",
         [](LineBuilder& b) {
             b.Add(CmdMsgBox, {L"a"});
             ScriptLine* close = b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return close;
         },
         L"Missing \"{\""},
        {"one closing brace too many",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             b.Add(CmdBlockEnd);
             ScriptLine* close = b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return close;
         },
         L"Missing \"{\""},
        {"function body as the action of an IF",
         [](LineBuilder& b) {
             ScriptLine* ifLine = b.Add(CmdIfExpression, {L"x"});
             b.AddFunctionBody();
             b.Add(CmdReturn);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             // The report goes to the IF above the function body, not to the brace that opens the
             // body. The message says "below this", so it only makes sense on the line before.
             return ifLine;
         },
         L"Improper line below this."},
        {"function body as the body of a loop",
         [](LineBuilder& b) {
             ScriptLine* loop = b.Add(CmdLoop);
             b.AddFunctionBody();
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return loop;
         },
         L"Improper line below this."},
    });
}

TEST_F(BlockPrepTest, IfElseAndLoopPlacementErrors) {
    RunCases({
        {"ELSE right under an IF",
         [](LineBuilder& b) {
             ScriptLine* ifLine = b.Add(CmdIfExpression, {L"x"});
             b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"a"});
             b.Add(CmdExit);
             return ifLine;
         },
         L"Inappropriate line beneath IF or LOOP."},
        {"closing brace right under a loop",
         [](LineBuilder& b) {
             // The outer block gives the closing brace a partner, so the braces balance and the
             // loop without a body is the only thing left to report.
             b.Add(CmdBlockBegin);
             ScriptLine* loop = b.Add(CmdLoop);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return loop;
         },
         L"Inappropriate line beneath IF or LOOP."},
        {"ELSE right under an ELSE",
         [](LineBuilder& b) {
             b.Add(CmdIfExpression, {L"x"});
             b.Add(CmdMsgBox, {L"a"});
             ScriptLine* elseLine = b.Add(CmdElse);
             b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"b"});
             b.Add(CmdExit);
             return elseLine;
         },
         L"Inappropriate line beneath ELSE."},
        {"closing brace right under an ELSE",
         [](LineBuilder& b) {
             b.Add(CmdBlockBegin);
             b.Add(CmdIfExpression, {L"x"});
             b.Add(CmdMsgBox, {L"a"});
             // As with the IF and loop cases, the line reported is the ELSE that lacks an action
             // and not the line found in place of it.
             ScriptLine* elseLine = b.Add(CmdElse);
             b.Add(CmdBlockEnd);
             b.Add(CmdExit);
             return elseLine;
         },
         L"Inappropriate line beneath ELSE."},
        {"ELSE without an IF",
         [](LineBuilder& b) {
             b.Add(CmdMsgBox, {L"a"});
             ScriptLine* elseLine = b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"b"});
             b.Add(CmdExit);
             return elseLine;
         },
         L"ELSE with no matching IF"},
        {"ELSE after a loop at the top level",
         [](LineBuilder& b) {
             b.Add(CmdLoop);
             b.Add(CmdMsgBox, {L"a"});
             // In the earlier test the loop was the action of an IF, which took the ELSE. Here no
             // IF stands above the loop, and a loop can't take an ELSE itself.
             ScriptLine* elseLine = b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"b"});
             b.Add(CmdExit);
             return elseLine;
         },
         L"ELSE with no matching IF"},
        {"second ELSE for one IF",
         [](LineBuilder& b) {
             b.Add(CmdIfExpression, {L"x"});
             b.Add(CmdMsgBox, {L"a"});
             b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"b"});
             // The first ELSE has used up the IF. Once its action ends, the second one finds no IF
             // waiting at this level, unlike nested IFs, where the outer one could still take it.
             ScriptLine* elseLine = b.Add(CmdElse);
             b.Add(CmdMsgBox, {L"c"});
             b.Add(CmdExit);
             return elseLine;
         },
         L"ELSE with no matching IF"},
        {"IF with no line after it",
         [](LineBuilder& b) {
             b.Add(CmdMsgBox, {L"a"});
             return b.Add(CmdIfExpression, {L"x"});
         },
         L"Q"},
    });
}

TEST_F(BlockPrepTest, FunctionCallsAreResolvedWhenBlocksArePrepared) {
    LineBuilder lines;
    ScriptLine* line = lines.Add(CmdExpressionLine, {L"NoSuchFunctionAnywhere(1)"});
    MakeCallExpression(line, 0, wcslen(L"NoSuchFunctionAnywhere"));
    lines.Add(CmdExit);
    // Only MatchBlocks runs, so the function name must be looked up in this pass. The bracketed
    // detail holds the 22 characters of the reference, without "(1)".
    EXPECT_EQ(MatchBlocks(lines.First()), nullptr);
    EXPECT_EQ(OnlyReport(), L"Call to nonexistent function. [NoSuchFunctionAnywhere]");
    EXPECT_EQ(ReportedLine(), line);

    // The failure above left one report. It has to go before the second half, which expects the
    // list of reports to be empty.
    CapturedErrorReports().clear();
    ScriptFunc* func = DefineFunction();
    ASSERT_NE(func, nullptr);
    LineBuilder known;
    std::wstring callText = std::wstring(DefinedFunction) + L"(s)";
    ScriptLine* call = known.Add(CmdAssignExpr, {L"n", callText.c_str()});
    // The call is in the second argument, after the output variable, so this also shows that the
    // pass looks beyond argument 0. The reference covers the 16 characters before "(s)".
    MakeCallExpression(call, 1, DefinedFunctionLength);
    known.Add(CmdExit);
    ASSERT_NE(MatchBlocks(known.First()), nullptr) << OnlyReport();
    EXPECT_TRUE(CapturedErrorReports().empty());
    // The pass stores the function it found in the reference, so the call is already bound when
    // loading ends.
    EXPECT_EQ(ArgRefs(call->Args[1])->Target, func);
}

TEST_F(BlockPrepTest, DetachedIfLineIsPreparedOnItsOwn) {
    ScriptFunc* func = DefineFunction();
    LineBuilder lines;
    std::wstring callText = std::wstring(DefinedFunction) + L"(x)";
    ScriptLine* ifLine = lines.Add(CmdIfExpression, {callText.c_str()});
    MakeCallExpression(ifLine, 0, DefinedFunctionLength);
    ScriptLine* next = lines.Add(CmdMsgBox, {L"not its action"});
    // An IF normally takes the next line as its action. Prepared alone it must only have its calls
    // resolved: the link to the next line stays, and that line gets no enclosing block.
    ASSERT_EQ(PrepareDetachedLine(*ifLine), ExecResult::Ok) << OnlyReport();
    EXPECT_EQ(ifLine->Command, CmdIfExpression);
    EXPECT_EQ(ifLine->Successor, next);
    EXPECT_EQ(next->EnclosingBlock, nullptr);
    EXPECT_EQ(ArgRefs(ifLine->Args[0])->Target, func);

    LineBuilder bad;
    ScriptLine* badLine = bad.Add(CmdIfExpression, {L"Missing9(x)"});
    // "Missing9" is 8 characters long, so the reference stops before the parenthesis.
    MakeCallExpression(badLine, 0, 8);
    EXPECT_EQ(PrepareDetachedLine(*badLine), ExecResult::Fail);
    EXPECT_EQ(OnlyReport(), L"Call to nonexistent function. [Missing9]");
    // The command must read the same after a failure as after success, since the caller still
    // holds this line.
    EXPECT_EQ(badLine->Command, CmdIfExpression);
}

}  // namespace
