/*
 * Drives the coordinator that turns decode probe answers, tile streams and compose timings into
 * the BC7 offer made to computers. A scripted probe stays suspended until the test pushes an
 * answer, and configurations and GPU changes arrive through broadcasts. All work runs on a step
 * executor with a virtual clock, so calls take effect once the test runs the ready work or
 * advances the time. Results are read from the coordinator's state, its log lines and the recorded
 * analytics events.
 */
#include "application/devices/DisplayBC7OfferCoordinator.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

namespace ov::display_bc7_offer_coordinator_test {
namespace {

/// A probe that answers what the test pushes, one run at a time.
class ScriptedDecodeProbe final : public BlockDecodeProbe {
public:
    // The run is counted before it suspends, so a test can see that a probe has started while its
    // answer is still outstanding. If the queue ends without a value, the run reports a failure.
    asio::awaitable<BC7ProbeAnswer> run() override {
        ++runs;
        auto answer = co_await answers.next();
        co_return answer.value_or(BC7ProbeAnswer::failed());
    }
    AsyncQueue<std::monostate> deviceChanges() override { return changes.makeStream(); }

    int runs = 0;
    AsyncQueue<BC7ProbeAnswer> answers;
    // Nothing is replayed, so a change published before the coordinator subscribes is lost; tests
    // start it first. Unread changes collapse into the newest one.
    Broadcast<std::monostate> changes{BroadcastReplay::nothing(), StreamBuffering::bufferingNewest(1)};
};

BC7ProbeAnswer passedProbe(std::int64_t ceiling = 600'000'000, GpuClass gpu = GpuClass::apple) {
    return BC7ProbeAnswer::passed(BC7ProbeFigures{BitRate(ceiling), {2560, 1440}, TimeSpan::seconds(2), gpu});
}

// Composing takes 50 ms against a frame interval of 16 ms, about three times what a frame allows.
// Tests that need a milder strain lower the percentile.
TileGuardWindow costlyComposeWindow() {
    TileGuardWindow window;
    window.composePercentile95 = TimeSpan::milliseconds(50);
    window.frameInterval = TimeSpan::milliseconds(16);
    window.tilesFlowed = true;
    window.videoFrames = 300;
    return window;
}

class DisplayBC7OfferCoordinatorTest : public ::testing::Test {
protected:
    // Work that ends because of the stop still sits on the executor, so it is run out here while
    // the fixture's fields are alive.
    void TearDown() override {
        coordinator->stop();
        step.runReady();
    }

    void start() {
        coordinator->start(configurations.makeStream());
        step.runReady();
    }
    void answer(BC7ProbeAnswer a) {
        probe->answers.push(a);
        step.runReady();
    }
    std::optional<BC7Offer> offer() const { return coordinator->state().offer; }
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        for (const auto& entry : log->entries()) {
            lines.push_back(entry.message);
        }
        return lines;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<ScriptedDecodeProbe> probe = std::make_shared<ScriptedDecodeProbe>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    ExperimentSwitches experiments;
    // The latest value is replayed, so a configuration published before `start()` still reaches
    // the coordinator.
    Broadcast<std::optional<DisplayPanel>> configurations{BroadcastReplay::latest(), StreamBuffering::unbounded()};
    std::vector<BC7AnalyticsEvent> recorded;
    // Fields are initialised in declaration order, and `make()` uses the executor, probe, log,
    // switches and clock. They must stay above this line.
    std::shared_ptr<DisplayBC7OfferCoordinator> coordinator = make();
    InstallationID studio = InstallationID::random();
    InstallationID laptop = InstallationID::random();

    // Tests that change `experiments` call this again to get a coordinator built with the new
    // switches.
    std::shared_ptr<DisplayBC7OfferCoordinator> make() {
        return DisplayBC7OfferCoordinator::make(step.executor(), probe, true, experiments, clock,
                                                [this](const BC7AnalyticsEvent& e) { recorded.push_back(e); }, log);
    }
};

TEST_F(DisplayBC7OfferCoordinatorTest, offersPendingUntilTheProbeAnswersAndSharesTheCeiling) {
    EXPECT_EQ(offer(), std::nullopt);
    start();
    ASSERT_TRUE(offer());
    EXPECT_EQ(*offer(), DisplayBC7State::pendingOffer());
    EXPECT_EQ(coordinator->state().share(studio, PixelSize{1920, 1080}), DisplayBC7State::pendingOffer());

    answer(passedProbe());
    ASSERT_TRUE(offer());
    EXPECT_TRUE(offer()->layer);
    EXPECT_TRUE(offer()->full);
    EXPECT_EQ(offer()->largestRaster, (PixelSize{2560, 1440}));
    EXPECT_EQ(logged().back(), "BC7 decode probe: passed, composed on the processor, ceiling " + BitRate(600'000'000).description());
    ASSERT_EQ(recorded.size(), 1U);

    // The ceiling is divided among the computers carrying tiles plus the one asking. The laptop
    // streams and the studio asks, so 600,000,000 / 2 gives the studio 300,000,000.
    coordinator->tileStreamChanged(laptop, true, false);
    step.runReady();
    const auto share = coordinator->state().share(studio, std::nullopt);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->ceiling, BitRate(300'000'000));

    // A transient answer after a passed one changes nothing.
    coordinator->tileStreamChanged(laptop, false, false);
    // The laptop's stream was ended first because a check is deferred while tiles flow. With none
    // flowing, this change starts the second run at once.
    probe->changes.publish({});
    step.runReady();
    EXPECT_EQ(probe->runs, 2);
    EXPECT_TRUE(offer() && offer()->full) << "a re-probe keeps the offer it had";
    answer(BC7ProbeAnswer::transient());
    EXPECT_TRUE(offer() && offer()->full);
}

TEST_F(DisplayBC7OfferCoordinatorTest, aProbeOverriddenToFailOffersNothingAndToTransientStaysPending) {
    experiments.bc7ProbeOverride = BC7ProbeOverride::fail;
    coordinator = make();
    start();
    EXPECT_EQ(offer(), std::nullopt);
    // The override to fail settles the answer without running the probe at all.
    EXPECT_EQ(probe->runs, 0);

    experiments.bc7ProbeOverride = BC7ProbeOverride::transient;
    coordinator = make();
    start();
    EXPECT_EQ(offer(), DisplayBC7State::pendingOffer());
}

TEST_F(DisplayBC7OfferCoordinatorTest, probesAgainAfterChangesButNotWhileTilesFlowOrForTheFirstConfiguration) {
    DisplayPanel panel;
    // Published before the start, this configuration is the baseline to compare with and not a
    // change, so the start accounts for the single run counted below.
    configurations.publish(panel);
    start();
    answer(passedProbe());
    EXPECT_EQ(probe->runs, 1);
    configurations.publish(panel);
    step.runReady();
    EXPECT_EQ(probe->runs, 1) << "the same configuration again";

    coordinator->tileStreamChanged(studio, true, false);
    step.runReady();
    probe->changes.publish({});
    step.runReady();
    EXPECT_EQ(probe->runs, 1) << "deferred while a stream carries tiles";
    EXPECT_EQ(logged().back(), "the GPU changed; BC7 decoding is checked again");
    // The deferred check is remembered: ending the last tile stream starts it without another GPU
    // change.
    coordinator->tileStreamChanged(studio, false, false);
    step.runReady();
    EXPECT_EQ(probe->runs, 2);
    answer(passedProbe());

    DisplayPanel other = panel;
    // One differing field makes the panel unequal to the previous one, which is enough to count as
    // a changed configuration.
    other.notchPixelHeight = panel.notchPixelHeight + 32;
    configurations.publish(other);
    step.runReady();
    EXPECT_EQ(probe->runs, 3);
    EXPECT_EQ(logged().back(), "the display configuration changed; BC7 decoding is checked again");
}

TEST_F(DisplayBC7OfferCoordinatorTest, aSettledStateWaitsAtMostOneSecondForARunningProbe) {
    std::optional<DisplayBC7State> settled;
    // The coordinator was not started here, so waiting for the settled state is itself what sets
    // the probe going.
    auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { settled = co_await coordinator->settledState(); });
    step.runReady();
    EXPECT_EQ(probe->runs, 1);
    EXPECT_FALSE(settled);
    // Advancing the virtual clock also runs the work that falls due, so no `runReady()` is needed.
    // At 999 ms the wait still holds; at 1000 ms it gives up and returns the pending offer.
    clock->advance(TimeSpan::milliseconds(999));
    EXPECT_FALSE(settled);
    clock->advance(TimeSpan::milliseconds(1));
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->offer, DisplayBC7State::pendingOffer());

    settled.reset();
    // The probe is still unanswered, so this second wait suspends too. It ends through the pushed
    // answer, with no clock movement.
    auto again = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { settled = co_await coordinator->settledState(); });
    step.runReady();
    answer(passedProbe());
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->offer && settled->offer->full);
}

TEST_F(DisplayBC7OfferCoordinatorTest, withdrawsACostlyModeAndOffersItAgainAfterItsCooldown) {
    start();
    answer(passedProbe());
    coordinator->tileStreamChanged(studio, true, false);
    // Two costly windows are judged before the offer is read. Only the layer mode is withdrawn;
    // the full mode stays on offer, and the layer returns once 30 s have passed.
    coordinator->judge(costlyComposeWindow());
    coordinator->judge(costlyComposeWindow());
    step.runReady();
    EXPECT_FALSE(offer()->layer);
    EXPECT_TRUE(offer()->full);
    EXPECT_EQ(logged().back(), "BC7 layer withdrawn for 30 s: compose over its limit");
    clock->advance(TimeSpan::seconds(30));
    EXPECT_TRUE(offer()->layer);
    EXPECT_EQ(logged().back(), "BC7 layer offered again after 30 s");

    coordinator->withhold(true);
    // Repeating the same value must not log again, hence the count of one below.
    coordinator->withhold(true);
    step.runReady();
    EXPECT_EQ(offer(), std::nullopt);
    const auto lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BC7 withheld while picture in picture shows"), 1);
}

TEST_F(DisplayBC7OfferCoordinatorTest, limitsTheLayerToOneComputerWhenSeveralStrainTheDisplay) {
    start();
    answer(passedProbe());
    coordinator->tileStreamChanged(studio, true, false);
    coordinator->tileStreamChanged(laptop, true, false);
    TileGuardWindow window = costlyComposeWindow();
    // 5 ms fits well within the 16 ms frame, yet two computers carrying tiles make it count as
    // strain. The remedy is then to keep the layer for one holder, here the studio, whose stream
    // began first, instead of withdrawing it.
    window.composePercentile95 = TimeSpan::milliseconds(5);
    coordinator->judge(window);
    coordinator->judge(window);
    step.runReady();
    EXPECT_EQ(coordinator->state().layerHolder, studio);
    EXPECT_TRUE(coordinator->state().share(studio, std::nullopt)->layer);
    EXPECT_FALSE(coordinator->state().share(laptop, std::nullopt)->layer);
    EXPECT_EQ(logged().back(),
              "BC7 layer granted to one Computer at a time for the rest of this launch: compose over its limit with 2 "
              "Computers");
}

TEST_F(DisplayBC7OfferCoordinatorTest, blamesTheDeviceForFiveSecondsAfterItChanged) {
    start();
    const auto cause = [&] {
        std::optional<BC7FailureCause> result;
        // The coroutine writes to `result` by reference, so it must finish within the `runReady()`
        // below, before the lambda returns. An unfinished one would yield an empty result and fail
        // the comparison.
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { result = co_await coordinator->failureCause(); });
        step.runReady();
        return result;
    };
    EXPECT_EQ(cause(), BC7FailureCause::compose);
    probe->changes.publish({});
    step.runReady();
    // The limit is inclusive: exactly 5 s after the change the device is still blamed, and the
    // smallest step beyond that returns the blame to composing.
    clock->advance(TimeSpan::seconds(5));
    EXPECT_EQ(cause(), BC7FailureCause::device);
    clock->advance(TimeSpan(1));
    EXPECT_EQ(cause(), BC7FailureCause::compose);
}

} // namespace
} // namespace ov::display_bc7_offer_coordinator_test
