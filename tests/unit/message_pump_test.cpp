// The message pump's bookkeeping of rests: every way out of a wait that was not negative
// starts a new batch of lines, so SetBatchLines with a line count rests once per batch.
#include <gtest/gtest.h>

#include <windows.h>

#include "events/message_pump.h"
#include "events/scheduler.h"
#include "values/thread_state.h"
#include "exec/execute_lines.h"

namespace {

class PumpRest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetThreadDefaults(false);
        ASSERT_TRUE(AllocateThreadStack(10));
        while (ThreadDepth() > 0) PopThreadRecord();
        CurrentThread() = DefaultThreadState();
        saved = Pacing();
    }
    void TearDown() override {
        Pacing() = saved;
        CurrentThread() = ThreadState();
    }
    ExecutionPacing saved;
};

TEST_F(PumpRest, every_wait_that_is_not_negative_resets_the_line_count) {
    struct Case {
        const char* Name;
        int DurationMs;
        bool Resets;
    };
    const Case cases[] = {
        {"rest of 10 ms (ends on the pump timer's tick)", PumpRestMs, true},
        {"wait of 30 ms (ends on the pump timer's tick)", 30, true},
        {"one tick", PumpTick, true},
        {"peek only", 0, true},
        {"short wait", 3, true},
        {"negative: look at the queue without resting", -1, false},
    };
    for (const Case& c : cases) {
        Pacing().LinesSinceRest = 5000;
        (void)MessagePump(c.DurationMs, PumpMode::Wait);
        EXPECT_EQ(Pacing().LinesSinceRest, c.Resets ? 0u : 5000u) << c.Name;
    }
}

}  // namespace
