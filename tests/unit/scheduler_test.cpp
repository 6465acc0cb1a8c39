// The rules of launching and interrupting pseudo-threads, on the thread records directly:
// what a script can only show through timing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "events/scheduler.h"
#include "core/thread_limits.h"
#include "values/thread_state.h"
#include "exec/execute_lines.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

// Starts each test with no pushed records and a count of zero. The pacing limits and the
// interruption switch are shared by the whole process, so TearDown puts them back.
class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        ResetThreadDefaults(false);
        ASSERT_TRUE(AllocateThreadStack(10));
        while (ThreadDepth() > 0) PopThreadRecord();
        CurrentThread() = DefaultThreadState();
        // The count is set apart from the stack depth, so emptying the stack is not relied on to
        // bring it to zero.
        ThreadCount() = 0;
        savedLimits = Pacing();
        AllowInterruption() = true;
    }
    void TearDown() override {
        while (ThreadDepth() > 0) PopThreadRecord();
        ThreadCount() = 0;
        Pacing() = savedLimits;
        AllowInterruption() = true;
        CurrentThread() = ThreadState();
    }
    ExecutionPacing savedLimits;
};

TEST_F(Scheduler, a_new_thread_starts_from_the_defaults_and_is_counted) {
    // The default and the current delay differ on purpose: 77 below shows that the new record is
    // filled from the defaults, not from the thread it interrupts, which had 5.
    DefaultThreadState().KeyDelay = 77;
    CurrentThread().KeyDelay = 5;
    ASSERT_TRUE(StartThreadState(true, 3, false, CmdSleep));
    EXPECT_EQ(ThreadCount(), 1);
    EXPECT_EQ(ThreadDepth(), 1);
    EXPECT_EQ(CurrentThread().KeyDelay, 77);
    EXPECT_EQ(CurrentThread().Priority, 3);
    DefaultThreadState().KeyDelay = ThreadState().KeyDelay;
}

TEST_F(Scheduler, the_uninterruptible_start_follows_thread_interrupt) {
    struct Case {
        int32_t TimeLimit, LineLimit;
        bool Interruptible;
        int32_t UninterruptibleMs;
    };
    const Case cases[] = {
        {15, 1000, false, 15},  // the default: 15 ms (or 1000 lines) before events may interrupt
        {-1, 1000, false, -1},  // a negative time: only the line count ends the period
        {0, 1000, true, 0},     // either limit 0: interruptible at once
        {15, 0, true, 0},
    };
    for (const Case& c : cases) {
        Pacing().InterruptTimeLimit = c.TimeLimit;
        Pacing().InterruptLineLimit = c.LineLimit;
        ASSERT_TRUE(StartThreadState(true, 0, false, CmdSleep));
        EXPECT_EQ(CurrentThread().Interruptible != 0, c.Interruptible) << c.TimeLimit << "/" << c.LineLimit;
        EXPECT_EQ(CurrentThread().UninterruptibleMs, c.UninterruptibleMs) << c.TimeLimit << "/" << c.LineLimit;
        // Both the record and the count are undone by hand, so the next case starts again from the
        // same depth.
        PopThreadRecord();
        --ThreadCount();
    }
}

TEST_F(Scheduler, a_thread_whose_first_line_is_critical_is_critical_from_the_start) {
    // The command of the first line is the last argument. CmdCritical there makes the thread
    // critical before a line has run.
    ASSERT_TRUE(StartThreadState(true, 0, false, CmdCritical));
    const ThreadState& thread = CurrentThread();
    EXPECT_EQ(thread.IsCritical, 1);
    EXPECT_EQ(thread.Interruptible, 0);
    EXPECT_EQ(thread.LinesPerBatch, -1);
    EXPECT_EQ(thread.BatchIntervalMs, -1);
    // No period to run out: only Critical, Off makes it interruptible.
    EXPECT_FALSE(IsThreadInterruptible());
}

TEST_F(Scheduler, skipping_the_start_period_leaves_the_thread_interruptible) {
    // The third argument skips the start period and wins over CmdCritical, so the thread does not
    // start critical.
    ASSERT_TRUE(StartThreadState(true, 0, true, CmdCritical));
    EXPECT_EQ(CurrentThread().IsCritical, 0);
    EXPECT_TRUE(IsThreadInterruptible());
}

TEST_F(Scheduler, the_start_period_ends_when_its_time_has_passed) {
    Pacing().InterruptTimeLimit = 15;
    ASSERT_TRUE(StartThreadState(true, 0, false, CmdSleep));
    EXPECT_FALSE(IsThreadInterruptible());
    // Moving the start back 16 ms, one more than the limit of 15, lets the period run out without
    // sleeping.
    CurrentThread().InterruptStartTime = GetTickCount() - 16;
    EXPECT_TRUE(IsThreadInterruptible());
    // The query above also changes the record: once the period is over it stores Interruptible as
    // 1.
    EXPECT_EQ(CurrentThread().Interruptible, 1);
}

TEST_F(Scheduler, nothing_interrupts_while_interruption_is_held_off) {
    ASSERT_TRUE(StartThreadState(true, 0, true, CmdSleep));
    // This switch outranks the thread's own state, which is interruptible here, and leaves that
    // state unchanged.
    AllowInterruption() = false;
    EXPECT_FALSE(IsThreadInterruptible());
    AllowInterruption() = true;
    EXPECT_TRUE(IsThreadInterruptible());
}

TEST_F(Scheduler, a_full_stack_refuses_a_thread_and_changes_nothing) {
    int pushed = 0;
    while (StartThreadState(true, 0, true, CmdSleep)) ++pushed;
    // With a setting of 10, for example, 13 starts succeed. The failed call that ended the loop
    // must not have raised the count or the depth, which the next two checks show.
    EXPECT_EQ(pushed, MaxThreadsSetting() + 3);  // every record above the idle one
    EXPECT_EQ(ThreadCount(), pushed);
    EXPECT_EQ(ThreadDepth(), pushed);
}

TEST_F(Scheduler, at_the_thread_limit_only_emergency_commands_run) {
    ScriptLine exitApp, send;
    exitApp.Command = CmdExitApp;
    send.Command = CmdSend;
    // With a limit of 10, Send may start at a count of 9 but not at 10. ExitApp still starts at 10
    // and 11, and is refused at 12.
    const int limit = MaxThreadsSetting();
    ThreadCount() = limit - 1;
    EXPECT_TRUE(ThreadLimitAllows(&send));
    ThreadCount() = limit;
    EXPECT_FALSE(ThreadLimitAllows(&send));
    EXPECT_TRUE(ThreadLimitAllows(&exitApp));
    ThreadCount() = limit + 1;
    EXPECT_TRUE(ThreadLimitAllows(&exitApp));
    ThreadCount() = limit + 2;
    EXPECT_FALSE(ThreadLimitAllows(&exitApp));
    for (CommandId id : {CmdExitApp, CmdPause, CmdEdit, CmdReload, CmdKeyHistory, CmdListLines, CmdListVars,
                         CmdListHotkeys})
        EXPECT_TRUE(IsEmergencyCommand(id)) << id;
    EXPECT_FALSE(IsEmergencyCommand(CmdSleep));
}

TEST_F(Scheduler, a_thread_gives_back_the_error_level_it_found_cut_to_127_characters) {
    ResetScopes();
    // ResetScopes has just emptied the variable lists, so ErrorLevel has to be set up before
    // ErrorLevelVar() is used.
    ASSERT_EQ(InitErrorLevelVariable(), ExecResult::Ok);
    const std::wstring longText(200, L'e');
    EXPECT_EQ(ErrorLevelVar()->AssignText(longText.c_str(), ptrdiff_t(longText.size())), ExecResult::Ok);
    // The frame carries the saved text from BeginThread to EndThread. It has room for 127
    // characters of the 200 assigned, so the restored value is shorter than the original.
    ThreadLaunchFrame frame;
    ASSERT_TRUE(BeginThread(frame, 0, CmdSleep));
    EXPECT_EQ(ErrorLevelVar()->AssignText(L"changed by the thread", -1), ExecResult::Ok);
    EndThread(frame);
    EXPECT_EQ(ThreadCount(), 0);
    EXPECT_EQ(ThreadDepth(), 0);
    // GetText without a buffer returns the length. The second call fills the string, with one
    // extra position for the terminator, and returns the length used for the final cut.
    std::wstring text(ErrorLevelVar()->GetText(), L'\0');
    text.resize(ErrorLevelVar()->GetText(text.data(), text.size() + 1));
    EXPECT_EQ(text, std::wstring(127, L'e'));
    ResetScopes();
}

}  // namespace
