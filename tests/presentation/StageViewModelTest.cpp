/*
 * Runs the stage's view model against a fake facade, with hand-driven queues and a virtual clock,
 * so that order and timing are exact. A test puts a snapshot into facade.published, lets the
 * queued work run with settle(), and reads the outcome from the model, from what the two
 * subscriptions counted or from the calls the fake recorded. Time does not pass by itself: a timer
 * needs clock.advance() and then settle().
 */
#include "presentation/stage/StageViewModel.h"

#include "StageFacadeFake.h"
#include "StageSnapshotBuilders.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "text/StageWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_view_model_test {
namespace {

using namespace testing;

class StageViewModelTest : public ::testing::Test {
protected:
    // The model starts from what the facade has published by then, so tests that need windows from
    // the outset set facade.published first. The three seconds are how long the gear stays after
    // the last pointer move.
    void makeModel() {
        model = StageViewModel::make(facade, TimeSpan::seconds(3), {main, step.executor(), clock});
        published = model->states().subscribe([this](const StageViewState&) { ++publications; });
        gear = model->gearVisibility().subscribe([this](bool visible) { gearChanges.push_back(visible); });
        // Reset after subscribing, so that anything delivered during the subscription itself is
        // not counted.
        publications = 0;
        gearChanges.clear();
    }
    void settle() {
        // Work on one queue can post to the other, so both are run until a pass finds nothing in
        // either. The sum matters: + evaluates both sides, where || would skip the main queue
        // whenever the executor had run something.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    void send(StageSnapshot snapshot) {
        facade.published.setValue(std::move(snapshot));
        settle();
    }
    // The subscriptions capture this, so they are cancelled before the model goes. The last
    // settle() runs what is still queued while the fixture's members are alive.
    void TearDown() override {
        published.cancel();
        gear.cancel();
        model.reset();
        settle();
    }

    // Declared before the clock, which is built from it. The model is declared after everything it
    // is given and is therefore released before them.
    StepExecutor step;
    VirtualClock clock{step};
    ManualMainQueue main;
    StageFacadeFake facade;
    std::shared_ptr<StageViewModel> model;
    SnapshotSubscription published;
    SnapshotSubscription gear;
    int publications = 0;
    std::vector<bool> gearChanges;
};

TEST_F(StageViewModelTest, PublishesOnlyWhenTheMappedStateChanges) {
    makeModel();
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connecting()));
    send(snapshot);
    EXPECT_EQ(publications, 1);
    // The visibility of the waiting screen is not shown: a snapshot differing only there maps equal.
    snapshot.waitingScreen.visibility = DisplayVisibility::visible();
    send(snapshot);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(model->state().windows.size(), 1u);
}

TEST_F(StageViewModelTest, BusyRequestRunsOnceAndClearsWhenTheFacadeAnswers) {
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Mini", StagePhase::computerAsleep()));
    snapshot.windows.back().canWakeComputer = true;
    facade.published.setValue(snapshot);
    makeModel();
    const auto wake = StageRequest::wakeComputer(computerID(1));
    model->trigger(wake);
    // Pressed again before any queued work ran: the first press must already count as in flight,
    // or the facade would be asked twice. The busy mark likewise shows without a settle().
    model->trigger(wake);
    EXPECT_TRUE(model->state().windows[0].content.screen()->action->isBusy);
    settle();
    EXPECT_EQ(facade.woken, std::vector<InstallationID>{computerID(1)});
    EXPECT_FALSE(model->isInFlight(wake));
    // Asked, the wake stays shown on the sleeping computer's button until it answers.
    EXPECT_TRUE(model->state().windows[0].content.screen()->action->isBusy);
    // The request is no longer in flight here, so it is the wake still being shown that keeps this
    // press from reaching the facade.
    model->trigger(wake);
    settle();
    EXPECT_EQ(facade.woken, std::vector<InstallationID>{computerID(1)}) << "a busy button asks once";

    model->trigger(StageRequest::showSettings());
    settle();
    EXPECT_FALSE(model->isInFlight(StageRequest::showSettings()));
    model->trigger(StageRequest::openSystemSettings(SystemSettingsPane::network));
    // A different request does not block this one: both are triggered before settling, and both
    // arrive.
    model->trigger(StageRequest::retryAfterSafeStart());
    settle();
    EXPECT_EQ(facade.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::network});
    EXPECT_EQ(facade.retries, 1);
}

/// The waiting screen's notice that IPv6 is off on a service, whose button opens the network settings.
StageSnapshot ipv6OffWaiting() {
    StageSnapshot snapshot;
    snapshot.waitingScreen.notices = {
        {WaitingScreenNotice::LinkLocalMissing{LinkLocalCause{LinkLocalCause::IPv6Off{{"Wired connection 1"}}}}}};
    return snapshot;
}

TEST_F(StageViewModelTest, ANoticeSaysBeneathItsButtonWhenNoSettingsProgramOpened) {
    facade.published.setValue(ipv6OffWaiting());
    makeModel();
    const auto open = StageRequest::openSystemSettings(SystemSettingsPane::network);
    // Reads the state afresh on each call and returns a copy. It dereferences the optional, so it
    // may only be called while a notice is showing.
    const auto notice = [&] { return *model->state().waiting.notice; };
    ASSERT_TRUE(notice().action);
    EXPECT_EQ(notice().action->request, open);
    EXPECT_FALSE(notice().problem);

    // A settings program opened: nothing to tell.
    model->trigger(open);
    settle();
    EXPECT_FALSE(notice().problem);

    // None opened: the notice says so, until the button is pressed again.
    facade.settingsOpen = false;
    model->trigger(open);
    EXPECT_TRUE(notice().action->isBusy);
    settle();
    EXPECT_EQ(notice().problem, StageWording::settingsNotOpened(SystemSettingsPane::network));
    EXPECT_EQ(*notice().problem, "No settings program on this desktop opened the network settings.");
    EXPECT_FALSE(notice().action->isBusy);
    model->trigger(open);
    // Checked before settle(), so the old problem must go with the press itself and not only with
    // the facade's answer.
    EXPECT_FALSE(notice().problem) << "a press again is answered afresh";
    settle();
    EXPECT_TRUE(notice().problem);
    facade.settingsOpen = true;
    model->trigger(open);
    settle();
    EXPECT_FALSE(notice().problem);
    // Four presses so far: one that opened, two that did not and one that opened again. The fake
    // records the failed ones too.
    EXPECT_EQ(facade.opened.size(), 4u);

    // The notice went (IPv6 back on) and came back later: it comes back without the old problem.
    facade.settingsOpen = false;
    model->trigger(open);
    settle();
    ASSERT_TRUE(notice().problem);
    // An empty snapshot takes the notice away, and the problem must be forgotten with it: the
    // notice sent next is the same as before, so a problem kept by request would show up again.
    send(StageSnapshot{});
    EXPECT_FALSE(model->state().waiting.notice);
    send(ipv6OffWaiting());
    EXPECT_FALSE(notice().problem);
}

TEST_F(StageViewModelTest, AWakeIsShownUntilTheComputerAnswersOrFiveSecondsPass) {
    struct Case {
        const char* what;
        /// Time after the wake was asked, then the phase the computer's window is in by then.
        TimeSpan after;
        std::optional<StagePhase> answer;
        bool stillWaking;
    };
    // The limit is exact: at 4900 ms the wake is still shown, at 5 s it has ended. A changed phase
    // ends it earlier, but a snapshot that still says asleep is no answer.
    const Case cases[] = {
        {"no answer yet", TimeSpan::milliseconds(4900), std::nullopt, true},
        {"no answer within 5 s", TimeSpan::seconds(5), std::nullopt, false},
        {"its screens woke", TimeSpan::seconds(1), StagePhase::connected(), false},
        {"it left", TimeSpan::seconds(1), StagePhase::waiting(), false},
        {"still asleep", TimeSpan::seconds(1), StagePhase::computerAsleep(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StageSnapshot snapshot;
        snapshot.windows.push_back(stageWindow(1, "Mini", StagePhase::computerAsleep()));
        snapshot.windows.back().canWakeComputer = true;
        facade.published.setValue(snapshot);
        // Each case gets a fresh model, while the clock and the facade are shared and the clock
        // runs on from case to case.
        makeModel();
        const auto idle = *model->state().windows[0].content.screen()->action;
        EXPECT_EQ(idle.title, StageWording::wake(std::string("Mini")));
        EXPECT_FALSE(idle.isBusy);
        model->trigger(StageRequest::wakeComputer(computerID(1)));
        settle();
        const auto asked = *model->state().windows[0].content.screen()->action;
        EXPECT_EQ(asked.title, StageWording::wakingTitle("Mini"));
        EXPECT_TRUE(asked.isBusy);
        if (c.answer) {
            snapshot.windows.back().phase = *c.answer;
            // The answer arrives before the clock moves, so in these cases the one second that
            // follows stays well inside the five.
            send(snapshot);
        }
        clock.advance(c.after);
        settle();
        EXPECT_EQ(model->waking().contains(computerID(1)), c.stillWaking);
        const auto* screen = model->state().windows[0].content.screen();
        // A computer that woke or left may have no wake button any more, so title and busy mark
        // are checked only where there is one.
        if (screen != nullptr && screen->action) {
            EXPECT_EQ(screen->action->isBusy, c.stillWaking);
            EXPECT_EQ(screen->action->title, c.stillWaking ? StageWording::wakingTitle("Mini")
                                                           : StageWording::wake(std::string("Mini")));
        }
        // The same steps as in TearDown, so that nothing queued by this model runs into the next
        // case. TearDown then repeats them after the last case.
        published.cancel();
        gear.cancel();
        model.reset();
        settle();
    }
}

TEST_F(StageViewModelTest, GearStaysWhileThePointerMovesAndHidesAfterTheLastMove) {
    makeModel();
    for (int i = 0; i < 1000; ++i) {  // every 10 ms for ten seconds
        model->revealGear();
        clock.advance(TimeSpan::milliseconds(10));
        settle();
        ASSERT_TRUE(model->isGearVisible());
        ASSERT_LE(clock.sleeperCount(), 1u) << "one hiding timer per visible period";
    }
    // The last move was already 10 ms ago when the loop ended, so this makes 2990 ms, just short
    // of the three seconds; the 20 ms below make 3010 and hide the gear.
    clock.advance(TimeSpan::milliseconds(2980));
    settle();
    EXPECT_TRUE(model->isGearVisible());
    clock.advance(TimeSpan::milliseconds(20));
    settle();
    EXPECT_FALSE(model->isGearVisible());
    // A thousand moves give a single change to visible: revealing a gear that is already visible
    // must not notify again.
    EXPECT_EQ(gearChanges, (std::vector<bool>{true, false}));
}

TEST_F(StageViewModelTest, PermissionHoldLingersUntilTheStageSettlesInFullScreen) {
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.heldForPermission = PermissionPrompt::camera;
    facade.published.setValue(snapshot);
    makeModel();
    snapshot.heldForPermission.reset();
    send(snapshot);
    // The snapshot has let go of the prompt, but the model keeps it, so the window stays on the
    // allow screen instead of changing to the picture.
    EXPECT_EQ(model->lingeringHold(), PermissionPrompt::camera);
    EXPECT_NE(model->state().windows[0].content.screen(), nullptr);

    snapshot.heldForPermission = PermissionPrompt::microphone;
    send(snapshot);
    // A new hold replaces the lingering one. While the snapshot itself holds a prompt nothing
    // lingers, and the microphone starts to linger only once it is released.
    EXPECT_EQ(model->lingeringHold(), std::nullopt);
    snapshot.heldForPermission.reset();
    send(snapshot);
    EXPECT_EQ(model->lingeringHold(), PermissionPrompt::microphone);

    model->endLingeringHold();
    // Read without settle(): ending the hold maps the state again at once.
    EXPECT_NE(model->state().windows[0].content.picture(), nullptr);
}

TEST_F(StageViewModelTest, DeferredToastNeedsFullScreenAgainAfterTheComputerReturns) {
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    // The second window is what makes Studio's toast wait for full screen in the default layout.
    snapshot.windows.push_back(stageWindow(2, "Laptop", StagePhase::connected()));
    snapshot.windows[0].toast = connectedToast();
    facade.published.setValue(snapshot);
    makeModel();
    EXPECT_FALSE(model->state().windows[0].content.picture()->toast);
    model->settledInFullScreen({computerID(1)});
    EXPECT_TRUE(model->state().windows[0].content.picture()->toast);

    auto gone = snapshot;
    gone.windows.erase(gone.windows.begin());
    send(gone);
    // A computer whose window went must also leave the full-screen set. Otherwise its next toast
    // would show at once on return, before the new window had settled.
    EXPECT_FALSE(model->inFullScreen().contains(computerID(1)));
    snapshot.windows[0].toast = connectedToast(LinkKind::ethernet);
    send(snapshot);
    EXPECT_FALSE(model->state().windows[0].content.picture()->toast);
    model->settledInFullScreen({computerID(1)});
    EXPECT_TRUE(model->state().windows[0].content.picture()->toast);
}

TEST_F(StageViewModelTest, DesktopControlAnswerGoesToTheFacade) {
    makeModel();
    // The claim goes along with the answer, so the facade can tell which question was answered;
    // both must arrive unchanged.
    model->answerDesktopControl(3, false);
    settle();
    EXPECT_EQ(facade.desktopAnswers, std::vector<bool>{false});
    EXPECT_EQ(facade.desktopAnswerClaims, std::vector<std::int64_t>{3});
}

} // namespace
} // namespace ov::presentation::stage_view_model_test
