/*
 * Feeds waiting-screen progress to LocalNetworkEvidence::following on a step executor and checks
 * the evidence that comes out, as well as how the following ends from either side. The follower
 * advances when the test runs the queue.
 */
#include "application/settings/PermissionsSettingsSnapshot.h"

#include "core/concurrency/StepExecutor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace ov::local_network_evidence_test {
namespace {

OnboardingWaitingProgress progress(bool picture, bool speedTest, DisplayVisibility visibility) {
    OnboardingWaitingProgress value;
    value.isShowingPicture = picture;
    if (speedTest) {
        value.computerSpeedTest = ProgressFraction(0.5);
    }
    value.visibility = visibility;
    return value;
}

TEST(LocalNetworkEvidenceFollowing, StaysConfirmedOnceSeenAndReportsEachDenialUntilTheProgressEnds) {
    StepExecutor step;
    AsyncQueue<OnboardingWaitingProgress> source;
    // Taken before the queue is moved away below; it is the test's only way to push afterwards.
    const auto feed = source.feeder();
    auto evidence = LocalNetworkEvidence::following(step.executor(), std::move(source));
    const auto denied = DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied);
    feed.push(progress(false, false, denied));
    feed.push(progress(false, true, DisplayVisibility::visible()));
    feed.push(progress(false, false, denied));
    feed.push(progress(false, false, DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable)));
    feed.close();

    std::vector<LocalNetworkEvidence> seen;
    bool ended = false;
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        while (auto next = co_await evidence.next(asio::use_awaitable)) {
            seen.push_back(*next);
        }
        ended = true;
    }, asio::detached);
    step.runReady();

    // Each pair is confirmed, then denied. The speed test sets the first for good; the second
    // follows the current value, so hiding for another reason clears it and the last pair is
    // {true, false}.
    const std::vector<LocalNetworkEvidence> expected{{false, true}, {true, false}, {true, true}, {true, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(ended);
}

TEST(LocalNetworkEvidenceFollowing, DroppingTheEvidenceStopsTheFollower) {
    StepExecutor step;
    AsyncQueue<OnboardingWaitingProgress> source;
    const auto feed = source.feeder();
    {
        auto evidence = LocalNetworkEvidence::following(step.executor(), std::move(source));
        // Lets the follower start first, so the drop has to end a running one.
        step.runReady();
    }
    step.runReady();
    EXPECT_TRUE(feed.isClosed()) << "the follower let go of the progress stream";
}

} // namespace
} // namespace ov::local_network_evidence_test
