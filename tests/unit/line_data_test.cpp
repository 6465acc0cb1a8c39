// The per-line data accessors: a loop line's kind by command and stored value, and the
// values each accessor writes read back through its partner.
#include <gtest/gtest.h>

#include "loader/line_data.h"

namespace {

ScriptLine LineOf(CommandId command, uint32_t loadValue = 0) {
    ScriptLine line;
    line.Command = command;
    line.LoadValue = loadValue;
    return line;
}

TEST(LineData, loop_kind_follows_the_command_and_the_stored_kind) {
    struct Case { CommandId Command; uint32_t Stored; LoopKind Expected; };
    const Case cases[] = {
        {CmdWhile, 0, LoopKind::While},            // While is always While
        {CmdRepeat, 0, LoopKind::Count},           // Repeat always counts
        {CmdLoop, 0, LoopKind::Unresolved},        // nothing stored: decided at run time
        {CmdLoop, 1, LoopKind::Unresolved},
        {CmdLoop, 2, LoopKind::Count},
        {CmdLoop, 3, LoopKind::FilePattern},
        {CmdLoop, 4, LoopKind::Registry},
        {CmdLoop, 5, LoopKind::ReadFile},
        {CmdLoop, 6, LoopKind::Parse},
        {CmdLoop, 7, LoopKind::While},
        {CmdLoop, 99, LoopKind::Unresolved},       // no such kind
    };
    for (const Case& c : cases) {
        const ScriptLine line = LineOf(c.Command, c.Stored);
        EXPECT_EQ(LoopKindOf(line), c.Expected) << int(c.Command) << " " << c.Stored;
    }
}

TEST(LineData, written_values_read_back) {
    ScriptLine loop = LineOf(CmdLoop);
    SetLoopKind(loop, LoopKind::Parse);
    EXPECT_EQ(LoopKindOf(loop), LoopKind::Parse);

    ScriptLine open = LineOf(CmdBlockBegin);
    EXPECT_FALSE(OpensFunctionBody(&open));
    MarkFunctionBodyBrace(open);
    EXPECT_TRUE(OpensFunctionBody(&open));
    EXPECT_FALSE(OpensFunctionBody(nullptr));

    ScriptLine gosub = LineOf(CmdGosub);
    EXPECT_FALSE(GosubLeavesFunction(gosub));
    MarkGosubLeavesFunction(gosub);
    EXPECT_TRUE(GosubLeavesFunction(gosub));

    int labelStandIn = 0;
    auto* label = reinterpret_cast<ScriptLabel*>(&labelStandIn);
    ScriptLine timer = LineOf(CmdSetTimer);
    SetLoadValueLabel(timer, label);
    EXPECT_EQ(LoadValueLabel(timer), label);
    ScriptLine jump = LineOf(CmdGoto);
    SetJumpLabel(jump, label);
    EXPECT_EQ(JumpLabel(jump), label);
}

}  // namespace
