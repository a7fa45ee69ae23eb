/*
 * Tests two separate pieces. StageFullScreen is a plain value that compares the wished state with
 * the window's current one and says whether to toggle now. StageTransitionQueue hands out turns so
 * that one window at a time changes; a window that was refused is told when the turn is free and
 * then has to ask again.
 */
#include "presentation/stage/StageFullScreen.h"
#include "presentation/stage/StageTransitionQueue.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_full_screen_test {
namespace {

using Step = StageFullScreen::Step;

TEST(StageFullScreenTest, DecisionTable) {
    struct Case {
        StageFullScreen before;
        bool visible;
        bool isFullScreen;
        Step step;
        std::optional<bool> desiredAfter;
    };
    // The first three rows show what blocks a toggle: an invisible window, a running transition,
    // or a toggle already requested. The wish survives in all three, so a later call can still act
    // on it. In the yielding row, desired false wins over the lock and takes the window out.
    const std::vector<Case> cases{
        {{.desired = true}, false, false, Step::stay, true},                      // not visible
        {{.isTransitioning = true, .desired = true}, true, false, Step::stay, true},
        {{.isToggleRequested = true, .desired = true}, true, false, Step::stay, true},
        {{.isLocked = true}, true, false, Step::toggle, true},                    // locked wishes full screen
        {{.isLocked = true, .desired = false, .yields = true}, true, true, Step::toggle, false},
        {{}, true, false, Step::stay, std::nullopt},                              // no wish
        {{.desired = true}, true, true, Step::stay, std::nullopt},                // met wish forgotten
        {{.isLocked = true, .desired = true}, true, true, Step::stay, true},      // locked keeps it
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A copy, because next changes the value it is called on: it can fill in or forget the
        // wish and mark a toggle as requested.
        auto fs = cases[i].before;
        EXPECT_EQ(fs.next(cases[i].visible, cases[i].isFullScreen), cases[i].step) << i;
        EXPECT_EQ(fs.desired, cases[i].desiredAfter) << i;
        // A toggle sets the flag and a stay leaves it as it was. Since a set flag leads to stay,
        // the same toggle is not requested twice in a row.
        EXPECT_EQ(fs.isToggleRequested, cases[i].step == Step::toggle || cases[i].before.isToggleRequested) << i;
    }
    // The extra parentheses keep the preprocessor from splitting a braced initializer at its
    // commas.
    EXPECT_TRUE((StageFullScreen{.isLocked = true}).needsToggle(false));
    EXPECT_FALSE((StageFullScreen{.isLocked = true, .yields = true}).needsToggle(false));
    EXPECT_TRUE((StageFullScreen{.desired = false}).needsToggle(true));
}

TEST(StageFullScreenTest, APersonsOwnChoiceStandsAgainstThePicturesLock) {
    // A window held in full screen by its picture, taken out of it by the person, stays an ordinary
    // window until the person puts it back; then the lock holds it again.
    struct Case {
        const char* what;
        bool chosenFullScreen;
        bool isFullScreenAfter;
        Step step;
        bool needsToggle;
    };
    const std::vector<Case> cases{
        {"left full screen", false, false, Step::stay, false},
        {"back in full screen", true, true, Step::stay, false},
        {"back, then the window manager takes it away again", true, false, Step::toggle, true},
    };
    for (const auto& c : cases) {
        StageFullScreen fs{.isLocked = true, .isArranged = true, .desired = true};
        // Choosing a window sets isWindowedByPerson, which outweighs both the lock and the earlier
        // wish. Choosing full screen clears it, so in the last row the lock asks for a toggle as
        // soon as the window is found outside full screen.
        fs.chosenByPerson(c.chosenFullScreen);
        // Asked before next, which would change the state that needsToggle reads.
        EXPECT_EQ(fs.needsToggle(c.isFullScreenAfter), c.needsToggle) << c.what;
        EXPECT_EQ(fs.next(true, c.isFullScreenAfter), c.step) << c.what;
        EXPECT_EQ(fs.isWindowedByPerson, !c.chosenFullScreen) << c.what;
    }
    StageFullScreen windowed{.isLocked = true, .isArranged = true};
    windowed.chosenByPerson(false);
    // The person's choice holds back the lock from entering full screen; it does not stop a
    // yielding window from leaving it.
    windowed.yields = true;
    windowed.desired = false;
    EXPECT_EQ(windowed.next(true, true), Step::toggle) << "picture in picture still leaves full screen";
}

// Counts the notices and does not request the turn itself, so the tests can see that a notice
// alone grants nothing.
struct RecordingTaker final : StageTransitionTaker {
    void transitionTurnFreed() override { ++freed; }
    int freed = 0;
};

TEST(StageFullScreenTest, OneTransitionAtATimeInArrivalOrder) {
    StageTransitionQueue queue;
    int idle = 0;
    queue.onIdle = [&] { ++idle; };
    auto first = std::make_shared<RecordingTaker>();
    auto second = std::make_shared<RecordingTaker>();
    EXPECT_TRUE(queue.requestTurn(first));
    EXPECT_FALSE(queue.requestTurn(second));
    EXPECT_FALSE(queue.requestTurn(second));  // listed once
    EXPECT_TRUE(queue.requestTurn(first));    // the holder asks again
    // A waiter exists, so it is notified and the queue does not report idle.
    queue.release(first.get());
    EXPECT_EQ(second->freed, 1);
    EXPECT_EQ(idle, 0);
    EXPECT_TRUE(queue.requestTurn(second));
    // Had the repeated request been listed twice, an entry would remain here and idle would stay
    // 0.
    queue.release(second.get());
    EXPECT_EQ(idle, 1);
    queue.release(second.get());  // neither holds nor waits: nothing
    EXPECT_EQ(idle, 1);
}

TEST(StageFullScreenTest, AClosedWindowNeverBlocksTheQueue) {
    StageTransitionQueue queue;
    int idle = 0;
    queue.onIdle = [&] { ++idle; };
    auto holder = std::make_shared<RecordingTaker>();
    auto gone = std::make_shared<RecordingTaker>();
    auto last = std::make_shared<RecordingTaker>();
    ASSERT_TRUE(queue.requestTurn(holder));
    EXPECT_FALSE(queue.requestTurn(gone));
    EXPECT_FALSE(queue.requestTurn(last));
    // The waiter disappears without withdrawing, so release has to pass over it and notify the
    // next one still alive.
    gone.reset();
    queue.release(holder.get());
    EXPECT_EQ(last->freed, 1);
    EXPECT_TRUE(queue.requestTurn(last));
    // The holder vanishes without releasing its turn. That must not leave the turn occupied, and
    // the next request gets it.
    last.reset();
    EXPECT_FALSE(queue.hasHolder()) << "a holder that is gone reads as absent";
    auto fresh = std::make_shared<RecordingTaker>();
    EXPECT_TRUE(queue.requestTurn(fresh));
    queue.release(fresh.get());
    // The one idle report comes from fresh's release: the first release found a waiter, and the
    // vanished holder announced nothing.
    EXPECT_EQ(idle, 1);
}

} // namespace
} // namespace ov::presentation::stage_full_screen_test
