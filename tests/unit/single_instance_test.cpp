/*
 * Tests the start-up decision about an already running copy of the script, and the wait for that
 * copy to go away. The decision tests feed tables of situations through ExpectDecisions, which
 * compares the step chosen by DecideInstanceStep with the expected one. The wait tests build a
 * WaitScript, whose callbacks stand in for the real checks, question and sleep, so no other
 * process or real delay is involved. Its recorded polls, questions and pauses are then compared
 * with exact values.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/single_instance.h"

namespace {

using Mode = SingleInstanceMode;
using Step = InstanceStep;

// The rows fill this by position, and four bools stand side by side, so a swapped pair still
// compiles. The order is restart, force, persistent, other.
struct DecisionCase {
    const char* name;
    Mode mode;
    bool restart, force, persistent, other;
    Step expected;
};

// Steps are compared as text so that a failed row prints the step's name instead of a bare enum
// value.
const char* StepName(Step step) {
    switch (step) {
        case Step::Continue: return "Continue";
        case Step::EndQuietly: return "EndQuietly";
        case Step::AskToReplace: return "AskToReplace";
        case Step::SendRestart: return "SendRestart";
        case Step::SendReplace: return "SendReplace";
    }
    return "?";
}

void ExpectDecisions(const std::vector<DecisionCase>& cases) {
    for (const DecisionCase& c : cases) {
        InstanceSituation s;
        s.Mode = c.mode;
        s.Restart = c.restart;
        s.Force = c.force;
        s.Persistent = c.persistent;
        s.OtherExists = c.other;
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row name
        // tells which one failed.
        EXPECT_STREQ(StepName(DecideInstanceStep(s)), StepName(c.expected)) << c.name;
    }
}

TEST(SingleInstance, WithoutDirectiveAPersistentScriptIsAskedAbout) {
    ExpectDecisions({
        {"persistent, other running", Mode::Unset, false, false, true, true, Step::AskToReplace},
        {"persistent, alone", Mode::Unset, false, false, true, false, Step::Continue},
        {"persistent, /force", Mode::Unset, false, true, true, true, Step::Continue},
        {"persistent, /restart", Mode::Unset, true, false, true, true, Step::SendRestart},
    });
}

// Same unset mode as above, but without persistence a running copy leads to Continue instead of a
// question.
TEST(SingleInstance, NonPersistentScriptWithoutDirectiveOnlyHonoursRestart) {
    ExpectDecisions({
        {"other running", Mode::Unset, false, false, false, true, Step::Continue},
        {"/force", Mode::Unset, false, true, false, true, Step::Continue},
        {"/restart, other running", Mode::Unset, true, false, false, true, Step::SendRestart},
        {"/restart, alone", Mode::Unset, true, false, false, false, Step::Continue},
    });
}

// The last row shows that /restart has an effect only when there is another copy to replace.
TEST(SingleInstance, OffAllowsManyCopiesButRestartStillReplaces) {
    ExpectDecisions({
        {"persistent, other running", Mode::Off, false, false, true, true, Step::Continue},
        {"/restart, other running", Mode::Off, true, false, true, true, Step::SendRestart},
        {"/restart, alone", Mode::Off, true, false, false, false, Step::Continue},
    });
}

TEST(SingleInstance, ExplicitModesActOnARunningCopyWhateverThePersistence) {
    ExpectDecisions({
        {"Prompt", Mode::Prompt, false, false, false, true, Step::AskToReplace},
        {"Force", Mode::Force, false, false, false, true, Step::SendReplace},
        {"Ignore", Mode::Ignore, false, false, false, true, Step::EndQuietly},
        {"Ignore, persistent", Mode::Ignore, false, false, true, true, Step::EndQuietly},
    });
}

TEST(SingleInstance, ExplicitModesLetTheCopyRunWhenAloneOrForced) {
    ExpectDecisions({
        {"Prompt alone", Mode::Prompt, false, false, true, false, Step::Continue},
        {"Force alone", Mode::Force, false, false, true, false, Step::Continue},
        {"Ignore alone", Mode::Ignore, false, false, true, false, Step::Continue},
        {"Ignore /force", Mode::Ignore, false, true, true, true, Step::Continue},
        {"Prompt /force", Mode::Prompt, false, true, true, true, Step::Continue},
    });
}

// The /force row fixes the precedence: Ignore with /force alone gives Continue, but adding
// /restart turns it into SendRestart.
TEST(SingleInstance, RestartWinsOverEveryModeAndOverForce) {
    ExpectDecisions({
        {"Ignore", Mode::Ignore, true, false, true, true, Step::SendRestart},
        {"Prompt", Mode::Prompt, true, false, true, true, Step::SendRestart},
        {"Force", Mode::Force, true, false, true, true, Step::SendRestart},
        {"Ignore with /force", Mode::Ignore, true, true, true, true, Step::SendRestart},
        {"Ignore alone", Mode::Ignore, true, false, true, false, Step::Continue},
    });
}

// A scripted wait: the old copy disappears after `goneAfterPolls` polls that still found it;
// the answers to "Keep waiting?" are taken in order.
struct WaitScript {
    WaitScript(int gone, std::vector<bool> replies) : goneAfterPolls(gone), answers(std::move(replies)) {}
    int goneAfterPolls;
    std::vector<bool> answers;
    int polls = 0;
    int questions = 0;
    std::vector<int> questionAtPoll;
    std::vector<DWORD> pauses;

    // The counters are not reset here, so each object is good for one run.
    bool Run() {
        InstanceWaitOps ops;
        ops.IsGone = [this] {
            // Tested before counting, so polls holds failed checks only: with goneAfterPolls 3,
            // three calls return false and the fourth returns true, leaving polls at 3.
            if (polls >= goneAfterPolls) return true;
            ++polls;
            return false;
        };
        ops.KeepWaiting = [this] {
            // Recorded before the answer is looked up, so a question without a scripted answer
            // shows up too.
            questionAtPoll.push_back(polls);
            // When the answers run out the reply is false, so an unplanned question ends the wait
            // as a refusal.
            return questions < int(answers.size()) ? answers[questions++] : false;
        };
        ops.Pause = [this](DWORD ms) { pauses.push_back(ms); };
        return WaitForOldInstance(ops);
    }
};

TEST(SingleInstance, WaitEndsWithASettlingPauseOnceTheOldCopyHasGone) {
    WaitScript wait{3, {}};
    EXPECT_TRUE(wait.Run());
    // Three failed polls give three 20 ms pauses; the fourth finds the copy gone and leads to the
    // 100 ms one.
    EXPECT_EQ(wait.pauses, (std::vector<DWORD>{20, 20, 20, 100}));
    EXPECT_TRUE(wait.questionAtPoll.empty());
}

TEST(SingleInstance, AlreadyGoneNeedsOnlyTheSettlingPause) {
    WaitScript wait{0, {}};
    EXPECT_TRUE(wait.Run());
    EXPECT_EQ(wait.pauses, (std::vector<DWORD>{100}));
}

TEST(SingleInstance, KeepWaitingIsAskedAfterEveryHundredPolls) {
    WaitScript wait{250, {true, true}};
    EXPECT_TRUE(wait.Run());
    EXPECT_EQ(wait.questionAtPoll, (std::vector<int>{100, 200}));
    EXPECT_EQ(wait.pauses.size(), 251u);  // one 20 ms pause per failed poll, then the settling pause
    EXPECT_EQ(wait.pauses.back(), 100u);
}

TEST(SingleInstance, DecliningToKeepWaitingGivesUpAtOnce) {
    WaitScript wait{1000, {true, false}};
    EXPECT_FALSE(wait.Run());
    EXPECT_EQ(wait.questionAtPoll, (std::vector<int>{100, 200}));
    EXPECT_EQ(wait.polls, 200);
    // No 100 ms entry may appear: the settling pause belongs to a successful wait.
    for (DWORD ms : wait.pauses) EXPECT_EQ(ms, 20u);
}

TEST(SingleInstance, GoneRightAtTheHundredthPollAsksNothing) {
    // With 99 failed polls the hundredth check succeeds, one short of the question.
    WaitScript wait{99, {}};
    EXPECT_TRUE(wait.Run());
    EXPECT_TRUE(wait.questionAtPoll.empty());
    // One more failed poll reaches 100, so the question comes first and the next check succeeds.
    WaitScript longer{100, {true}};
    EXPECT_TRUE(longer.Run());
    EXPECT_EQ(longer.questionAtPoll, (std::vector<int>{100}));
}

}  // namespace
