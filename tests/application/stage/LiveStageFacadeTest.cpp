/*
 * Runs LiveStageFacade on a real StageBoard with fakes around it, and checks which snapshots it
 * publishes and which service each intent reaches. State enters through the board and the two
 * broadcasts; followers on the StepExecutor pick it up and hand it to the ManualMainQueue, from
 * which the facade's snapshots reach the fixture's subscriber. Neither queue moves by itself, so a
 * test makes a change, calls settle() and only then looks. build() has to come first, since it
 * creates the broadcasts and the facade.
 */
#include "application/stage/LiveStageFacade.h"
#include "application/stage/StageToastLedger.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"

#include "application/services/ServiceTestFakes.h"
#include "application/stage/StageTestSupport.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace ov::live_stage_facade_test {
namespace {

using namespace stagetest;
using namespace servicetest;

// Keeps each answer with its claim, in the order the coroutines run, so that a test can tell which
// question was answered and how.
class FakeDesktopControl final : public DesktopControlAnswers {
public:
    asio::awaitable<void> answerPermission(std::int64_t claim, bool allows) override {
        answers.emplace_back(claim, allows);
        // Nothing is awaited here, but the co_return is what makes the function a coroutine.
        co_return;
    }
    std::vector<std::pair<std::int64_t, bool>> answers;
};

class FakeWake final : public ComputerWakeRequests {
public:
    asio::awaitable<void> wakeComputer(InstallationID computer) override {
        woken.push_back(computer);
        co_return;
    }
    std::vector<InstallationID> woken;
};

// The defaults give a facade with a hub and a log-out action but no safe start. Tests name just
// the fields they change, as in {.safeStart = true}.
struct FacadeOptions {
    // When true, the facade gets a retry action that counts its runs in retries.
    bool safeStart = false;
    // When false, the facade gets a null desktopControl pointer.
    bool withHub = true;
    // When false, the facade gets an empty LogOutAction.
    bool withLogOut = true;
};

class LiveStageFacadeTest : public ::testing::Test {
protected:
    // Releasing the facade cancels its followers; the executor must run once more so that they end.
    void TearDown() override {
        // Stops the callback into published and ledger before the facade goes.
        subscription.cancel();
        // A test may have released the facade already; resetting an empty unique_ptr does nothing.
        facade.reset();
        settle();
    }

    void build() { build(FacadeOptions{}); }
    // Creates the inputs, the facade and the subscription, then settles. On return the initial
    // snapshot is therefore already in published, and tests count from there.
    void build(FacadeOptions options) {
        // Both broadcasts must exist before the inputs below take a stream from each.
        readouts.emplace(BroadcastReplay::nothing(), StreamBuffering::unbounded());
        linkLocal.emplace(BroadcastReplay::nothing(), StreamBuffering::unbounded());
        LiveStageFacade::Inputs inputs{
            .board = board,
            .readouts = readouts->makeStream(),
            .systemSettings = settings,
            .analytics = analytics,
            .presentation = StagePresentation::kiosk,
            .safeStart = options.safeStart ? std::optional(LiveStageFacade::SafeStart{[this]() -> asio::awaitable<void> {
                ++retries;
                co_return;
            }})
                                           : std::nullopt,
            .logOut = options.withLogOut ? LiveStageFacade::LogOutAction([](DisplayAccountLogOutOrigin) -> asio::awaitable<bool> {
                co_return true;
            })
                                         : LiveStageFacade::LogOutAction(),
            .linkLocal = linkLocal->makeStream(),
            .desktopControl = options.withHub ? &hub : nullptr,
            .sessions = wake,
        };
        // The followers run on step and hand their values to main, which lets a test stop between
        // the two.
        facade = std::make_unique<LiveStageFacade>(std::move(inputs), main, step.executor());
        // Keeps every published snapshot in order and feeds its windows to the ledger, so toast
        // counts follow what was really published rather than the board's state.
        subscription = facade->snapshots().subscribe([this](const StageSnapshot& snapshot) {
            published.push_back(snapshot);
            ledger.record(snapshot.windows);
        });
        settle();
    }

    /// Lets the followers and the main thread run until neither has work.
    void settle() {
        // Each side can make work for the other, so one pass is not enough. The sum calls both in
        // every pass, where || would skip main whenever step had done something. A pass in which
        // both return 0 ends the loop.
        while (step.runReady() + main.pump() > 0) {
        }
    }

    // Uses settle() rather than a single executor run, so an intent may pass through the main
    // queue and back before it finishes. An intent that is still waiting afterwards leaves result
    // empty, and value() throws.
    template <class T>
    T run(asio::awaitable<T> intent) {
        std::optional<T> result;
        asio::co_spawn(step.executor(), std::move(intent), [&](std::exception_ptr, T value) { result = value; });
        settle();
        return result.value();
    }
    void run(asio::awaitable<void> intent) {
        bool done = false;
        asio::co_spawn(step.executor(), std::move(intent), [&](std::exception_ptr) { done = true; });
        settle();
        ASSERT_TRUE(done);
    }

    // Members are destroyed in reverse order, so the executor, the queue and the board outlive the
    // facade that uses them.
    StepExecutor step;
    ManualMainQueue main;
    StageBoard board;
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    // Declared after recorder and information, because members are initialized in declaration
    // order and this one is built from both.
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    RecordingSettingsOpener settings;
    FakeDesktopControl hub;
    FakeWake wake;
    // Number of times the safe-start retry action has run.
    int retries = 0;
    std::optional<Broadcast<OverlayReadouts>> readouts;
    std::optional<Broadcast<LinkLocalVerdict>> linkLocal;
    std::unique_ptr<LiveStageFacade> facade;
    SnapshotSubscription subscription;
    std::vector<StageSnapshot> published;
    // Counts toast starts for each computer. The toast value alone cannot show a restart, since a
    // second connected toast equals the first.
    StageToastLedger ledger;
};

TEST_F(LiveStageFacadeTest, ScriptedSessionsOnAVirtualClock) {
    build();
    // The delays below all count from the same start: 1, 2, 4, 6 and 8 seconds. The advances of 1,
    // 1, 2, 2 and 2 seconds further down each reach exactly one of them.
    VirtualClock clock(step);
    // Two sessions publishing on their own timelines, as display sessions do after each settle.
    auto studioSession = clock.task(step.executor(), TimeSpan::seconds(std::int64_t{1}), [this]() -> asio::awaitable<void> {
        board.report(statusOf(studio, StagePhase::connecting()));
        co_return;
    });
    auto studioConnects = clock.task(step.executor(), TimeSpan::seconds(std::int64_t{2}), [this]() -> asio::awaitable<void> {
        board.report(connectedStatus(studio));
        co_return;
    });
    auto laptopConnects = clock.task(step.executor(), TimeSpan::seconds(std::int64_t{4}), [this]() -> asio::awaitable<void> {
        auto status = connectedStatus(laptop, 1, 2);
        status.link = LinkKind::ethernet;
        board.report(status);
        co_return;
    });
    auto studioLocks = clock.task(step.executor(), TimeSpan::seconds(std::int64_t{6}), [this]() -> asio::awaitable<void> {
        board.report(statusOf(studio, StagePhase::computerLocked()));
        co_return;
    });
    auto studioReturns = clock.task(step.executor(), TimeSpan::seconds(std::int64_t{8}), [this]() -> asio::awaitable<void> {
        auto status = connectedStatus(studio);
        board.report(status);
        co_return;
    });
    // Lets the tasks begin waiting on the clock before time moves. None is due yet, so published
    // still holds just the snapshot from build().
    settle();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().presentation, StagePresentation::kiosk);
    EXPECT_TRUE(published.back().windows.empty());

    clock.advance(TimeSpan::seconds(std::int64_t{1}));
    settle();
    ASSERT_EQ(facade->snapshot().windows.size(), 1u);
    EXPECT_EQ(facade->snapshot().windows[0].phase, StagePhase::connecting());
    // A window that is still connecting has no toast, so its sequence stays at 0.
    EXPECT_EQ(facade->snapshot().windows[0].toast, std::nullopt);
    EXPECT_EQ(ledger.sequence(studio.installationID), 0);

    clock.advance(TimeSpan::seconds(std::int64_t{1}));
    settle();
    EXPECT_EQ(facade->snapshot().windows[0].toast, connectedToast());
    EXPECT_EQ(ledger.sequence(studio.installationID), 1);

    // The laptop joins: the studio's window announces it, the laptop shows its own toast.
    clock.advance(TimeSpan::seconds(std::int64_t{2}));
    settle();
    ASSERT_EQ(facade->snapshot().windows.size(), 2u);
    EXPECT_EQ(facade->snapshot().windows[0].toast, joinedToast(laptop));
    EXPECT_EQ(facade->snapshot().windows[1].toast, connectedToast(LinkKind::ethernet));
    EXPECT_EQ(ledger.sequence(studio.installationID), 2);
    EXPECT_EQ(ledger.sequence(laptop.installationID), 1);

    // Locked, then back: the same toast value restarts on the return.
    clock.advance(TimeSpan::seconds(std::int64_t{2}));
    settle();
    EXPECT_EQ(facade->snapshot().windows[0].toast, std::nullopt);
    clock.advance(TimeSpan::seconds(std::int64_t{2}));
    settle();
    EXPECT_EQ(facade->snapshot().windows[0].toast, connectedToast());
    // The lock cleared the toast, so the return raises the studio from 2 to 3 although the toast
    // looks the same. The laptop stays at 1: the studio's return is not announced in its window.
    EXPECT_EQ(ledger.sequence(studio.installationID), 3);
    EXPECT_EQ(ledger.sequence(laptop.installationID), 1);

    // A write that changes nothing the snapshot shows publishes nothing.
    const auto count = published.size();
    board.update([](StageBoardState& state) { ++state.firstFramesShown; });
    settle();
    EXPECT_EQ(published.size(), count);
}

TEST_F(LiveStageFacadeTest, ReadoutsShowOnlyOnConnectedWindowsWithTheOverlayOn) {
    build();
    board.report(connectedStatus(studio));
    board.report(statusOf(laptop, StagePhase::connecting()));
    settle();
    const auto count = published.size();
    OverlayReadout readout;
    readout.frameRate = 60;
    // Both computers get the same readout, so any difference between their windows comes from
    // their phases alone.
    readouts->publish({{studio.installationID, readout}, {laptop.installationID, readout}});
    settle();
    EXPECT_EQ(published.size(), count) << "overlay off: nothing to show";
    // No second publish is needed: the facade kept the readouts that arrived while the overlay was
    // off and shows them now.
    board.setShowsStatistics(true);
    settle();
    EXPECT_EQ(facade->snapshot().windows.at(0).statistics, readout);
    EXPECT_EQ(facade->snapshot().windows.at(1).statistics, std::nullopt);
}

TEST_F(LiveStageFacadeTest, LinkLocalNoticeFollowsTheVerdictAndItsProminence) {
    build({.safeStart = true});
    EXPECT_EQ(facade->snapshot().waitingScreen.notices, std::vector<WaitingScreenNotice>{{WaitingScreenNotice::SafeStart{}}});
    linkLocal->publish(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::cgaBroken()));
    settle();
    const WaitingScreenNotice missing{WaitingScreenNotice::LinkLocalMissing{LinkLocalCause::cgaBroken()}};
    // The safe-start notice is still in the list, with the link-local one behind it. notice()
    // nevertheless picks the link-local one, so the choice is by prominence and not by position.
    EXPECT_EQ(facade->snapshot().waitingScreen.notices.back(), missing);
    EXPECT_EQ(facade->snapshot().waitingScreen.notice(), missing);

    board.update([](StageBoardState& state) { state.visibility = DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable); });
    settle();
    // The link-local verdict is still missing at this point, but a hidden display outranks it.
    EXPECT_EQ(facade->snapshot().waitingScreen.notice(),
              WaitingScreenNotice{WaitingScreenNotice::NotVisible{DisplayHiddenReason::listenerUnavailable}});

    linkLocal->publish(LinkLocalVerdict::ok());
    settle();
    EXPECT_NE(facade->snapshot().waitingScreen.notices.back(), missing);
}

TEST_F(LiveStageFacadeTest, IntentsReachTheirServices) {
    build({.safeStart = true});
    facade->appeared();
    // Checked without settle(), because appeared() is a plain call that records the event before
    // it returns.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0], AnalyticsEvent::screenAppeared(AnalyticsScreen::stage()));

    EXPECT_TRUE(run(facade->openSystemSettings(SystemSettingsPane::displays)));
    run(facade->answerDesktopControl(4, false));
    EXPECT_EQ(settings.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::displays});
    // Nothing opened: the stage hears so, to tell the person.
    settings.answer = false;
    EXPECT_FALSE(run(facade->openSystemSettings(SystemSettingsPane::network)));
    // The fake lists a pane even when it answers false. Removing that entry leaves only displays,
    // so the comparison below shows that allowing desktop control opened nothing.
    settings.opened.pop_back();
    run(facade->answerDesktopControl(5, true));
    // Each answer names the claim its question showed.
    EXPECT_EQ(hub.answers, (std::vector<std::pair<std::int64_t, bool>>{{4, false}, {5, true}}));
    // A yes is the grant itself: nothing needs opening on X.
    EXPECT_EQ(settings.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::displays});

    run(facade->retryAfterSafeStart());
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(run(facade->logOut(DisplayAccountLogOutOrigin::menu)));
    run(facade->wakeComputer(studio.installationID));
    EXPECT_EQ(wake.woken, std::vector<InstallationID>{studio.installationID});

    // The studio has to be connected first, since in the separate layout a window without a
    // picture stays full screen whatever is requested.
    board.report(connectedStatus(studio));
    board.update([](StageBoardState& state) { state.requestPlacement(StagePlacement::pictureInPicture, studio.installationID); });
    settle();
    EXPECT_EQ(facade->snapshot().placement, StagePlacement::pictureInPicture);
    // Goes through the board like other state, so the new placement is in the snapshot only after
    // settle().
    facade->returnToFullScreen(studio.installationID);
    settle();
    EXPECT_EQ(facade->snapshot().placement, StagePlacement::fullScreen);
    EXPECT_EQ(recorder.events.size(), 1u) << "no intent but appeared() records analytics";
}

TEST_F(LiveStageFacadeTest, MissingCollaboratorsDegradeQuietly) {
    // Safe start is off by default, so this facade lacks all three: the hub, the log-out action
    // and the retry action.
    build({.withHub = false, .withLogOut = false});
    // Without an action the intent still completes, and answers false.
    EXPECT_FALSE(run(facade->logOut(DisplayAccountLogOutOrigin::settings)));
    run(facade->answerDesktopControl(1, true));
    EXPECT_TRUE(settings.opened.empty());
    run(facade->retryAfterSafeStart());
    EXPECT_EQ(retries, 0);
}

TEST_F(LiveStageFacadeTest, ValuesAfterTheFacadeIsReleasedAreDropped) {
    build();
    board.report(connectedStatus(studio));
    // settle() would not do here: it would also pump the main queue, and the value would arrive
    // while the facade still exists.
    step.runReady();  // the follower hands the state to the main thread...
    facade.reset();   // ...which releases the facade before it runs
    // Runs the handed-over work with the facade already gone; it has to notice that and drop the
    // value.
    main.pump();
    step.runReady();
    // After the follower has had another turn, 0 shows that it queued nothing more for the main
    // thread.
    EXPECT_EQ(main.pump(), 0u);
}

} // namespace
} // namespace ov::live_stage_facade_test
