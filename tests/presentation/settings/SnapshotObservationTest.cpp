/*
 * Checks that observeSnapshots hands values over only when the main queue is pumped, starting with
 * the value current at subscription and keeping their order.
 */
#include "presentation/settings/SnapshotObservation.h"

#include <gtest/gtest.h>
#include <vector>

namespace ov::presentation::snapshot_observation_test {
namespace {

TEST(SnapshotObservationTest, DeliversOnTheMainQueueInOrderAndNothingAfterTheCancel) {
    ManualMainQueue main;
    PublishedSnapshot<int> published(1);
    std::vector<int> seen;
    auto observation = observeSnapshots(published.publisher(), main, [&](const int& value) { seen.push_back(value); });
    published.setValue(2);
    EXPECT_TRUE(seen.empty()) << "nothing is handed over off the main queue";
    main.pump();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    published.setValue(3);
    // 3 is already waiting in the queue here and 4 comes later; the pump must deliver neither.
    observation.cancel();
    published.setValue(4);
    main.pump();
    EXPECT_EQ(seen, (std::vector<int>{1, 2})) << "a delivery posted before the cancel is dropped";
}

} // namespace
} // namespace ov::presentation::snapshot_observation_test
