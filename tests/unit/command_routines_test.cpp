// The routine column of the command table: every row reaches exactly one routine of the
// kind its line needs, and the texts of the message table.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "commands/command_routines.h"
#include "loader/block_prep.h"
#include "loader/command_table.h"

namespace {

// Hand-kept list of the commands whose routine column must hold RunByLineExecutor although they
// are not if-type. A command moved to or from the line executor has to change here too, or the
// test over all rows fails.
bool IsControlFlow(CommandId id) {
    switch (id) {
    case CmdRepeat: case CmdElse: case CmdGoto: case CmdGosub: case CmdReturn: case CmdExit:
    case CmdExitApp: case CmdLoop: case CmdWhile: case CmdBreak: case CmdContinue:
    case CmdBlockBegin: case CmdBlockEnd:
        return true;
    default:
        return false;
    }
}

// Each column has its own placeholder: RunByLineExecutor for commands, TestedByLineExecutor for
// conditions. An if-type row must hold the command placeholder and a real condition routine; every
// other row must hold the condition placeholder.
TEST(CommandRoutines, if_rows_name_a_condition_routine_and_no_command_routine) {
    for (int id = 0; id < CommandCount; ++id) {
        const CommandId command = CommandId(id);
        SCOPED_TRACE(id);
        if (IsIfTypeCommand(command)) {
            EXPECT_EQ(CommandRoutineOf(command), &RunByLineExecutor);
            EXPECT_NE(ConditionRoutineOf(command), &TestedByLineExecutor);
        } else {
            EXPECT_EQ(ConditionRoutineOf(command), &TestedByLineExecutor);
        }
    }
}

TEST(CommandRoutines, only_control_flow_rows_are_left_to_the_line_executor) {
    for (int id = 0; id < CommandCount; ++id) {
        const CommandId command = CommandId(id);
        // If-type rows also hold RunByLineExecutor but are not in IsControlFlow, so without this
        // skip they would fail the comparison below.
        if (IsIfTypeCommand(command)) continue;
        SCOPED_TRACE(id);
        // Comparing two truth values checks both directions: a control-flow row with its own
        // routine fails, and so does an ordinary row left to the executor.
        EXPECT_EQ(CommandRoutineOf(command) == &RunByLineExecutor, IsControlFlow(command));
    }
}

TEST(CommandRoutines, ids_past_the_table_report_not_available) {
    // Covers the ids from CommandCount up to 255. The command lookup must give
    // CommandNotAvailable, not the executor placeholder, while the condition lookup answers as for
    // a non-if row.
    for (int id = CommandCount; id < 256; ++id) {
        EXPECT_EQ(CommandRoutineOf(CommandId(id)), &CommandNotAvailable);
        EXPECT_EQ(ConditionRoutineOf(CommandId(id)), &TestedByLineExecutor);
    }
}

// The loops above only tell placeholders from real routines, so two swapped rows would pass them;
// these samples pin particular ids to particular routines.
TEST(CommandRoutines, rows_with_routines_reach_their_own) {
    EXPECT_EQ(CommandRoutineOf(CmdSleep), &SleepCommand);
    EXPECT_EQ(CommandRoutineOf(CmdSetBatchLines), &SetBatchLinesCommand);
    EXPECT_EQ(CommandRoutineOf(CmdStringGetPos), &StringGetPosCommand);
    EXPECT_EQ(ConditionRoutineOf(CmdIfMsgBox), &IfMsgBoxCommand);
    EXPECT_EQ(ConditionRoutineOf(CmdIfWinExist), &IfWinExistCommand);
    EXPECT_EQ(CommandRoutineOf(CmdMsgBox), &MsgBoxCommand);
    EXPECT_EQ(CommandRoutineOf(CmdInputBox), &InputBoxCommand);
    EXPECT_EQ(CommandRoutineOf(CmdSoundSetWaveVolume), &SoundSetWaveVolumeCommand);
    EXPECT_EQ(CommandRoutineOf(CmdURLDownloadToFile), &URLDownloadToFileCommand);
}

TEST(Messages, thread_exit_text_is_the_message_and_the_closing_sentence) {
    // Wrapping in std::wstring compares the characters, not addresses.
    EXPECT_EQ(std::wstring(MessageText(Msg::OutOfMemory)), L"Out of memory.");
    // The literal fixes the two spaces between message and closing sentence, which the composed
    // check below would not notice if ThreadExitSentence changed.
    EXPECT_EQ(std::wstring(ThreadExitText(Msg::OutOfMemory)), L"Out of memory.  The current thread will exit.");
    EXPECT_EQ(std::wstring(ThreadExitText(Msg::Param1Invalid)),
              std::wstring(MessageText(Msg::Param1Invalid)) + ThreadExitSentence);
}

}  // namespace
