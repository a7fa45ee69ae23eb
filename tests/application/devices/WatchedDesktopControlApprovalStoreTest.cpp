#include "application/devices/WatchedDesktopControlApprovalStore.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "ports/testing/FakeDesktopControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ov::watched_desktop_control_approval_store_test {
namespace {

DesktopControlApproval approvalOf(std::uint8_t key, const char* name) {
    return DesktopControlApproval{PeerIdentityKey{std::vector<std::uint8_t>(32, key)}, name};
}

/// A store that keeps what it was given first and takes no later write, as a settings document
/// that cannot be written does.
class UnwritableStore final : public DesktopControlApprovalStore {
public:
    explicit UnwritableStore(std::vector<DesktopControlApproval> kept) : kept_(std::move(kept)) {}
    asio::awaitable<std::vector<DesktopControlApproval>> approvals() override { co_return kept_; }
    asio::awaitable<void> setApprovals(std::vector<DesktopControlApproval>) override { co_return; }

private:
    std::vector<DesktopControlApproval> kept_;
};

class WatchedDesktopControlApprovals : public ::testing::Test {
protected:
    void write(WatchedDesktopControlApprovalStore& store, std::vector<DesktopControlApproval> list) {
        auto task = spawnTask(step.executor(),
                              [&]() -> asio::awaitable<void> { co_await store.setApprovals(std::move(list)); });
        step.runReady();
        ASSERT_TRUE(task.isFinished());
    }

    StepExecutor step;
};

// What it publishes is what the store holds: nothing until the stored list is read at the start,
// then that list, then each list written through it.
TEST_F(WatchedDesktopControlApprovals, PublishTheStoredListFromTheStartAndEveryWriteThroughThem) {
    auto stored = std::make_shared<testing::FakeDesktopControlApprovalStore>();
    const auto bravo = approvalOf(1, "Bravo");
    const auto charlie = approvalOf(2, "Charlie");
    {
        std::vector<DesktopControlApproval> earlier{bravo};
        auto task = spawnTask(step.executor(),
                              [&]() -> asio::awaitable<void> { co_await stored->setApprovals(std::move(earlier)); });
        step.runReady();
    }
    auto watched = std::make_shared<WatchedDesktopControlApprovalStore>(stored);
    EXPECT_TRUE(watched->approvedComputers().value().empty()) << "published before the store was read";
    watched->start(step.executor());
    step.runReady();
    EXPECT_EQ(watched->approvedComputers().value(), std::vector{bravo});

    write(*watched, {bravo, charlie});
    EXPECT_EQ(watched->approvedComputers().value(), (std::vector{bravo, charlie}));
    EXPECT_EQ(stored->stored(), (std::vector{bravo, charlie}));
    // Forgetting every approval, as a reset of every setting does.
    write(*watched, {});
    EXPECT_TRUE(watched->approvedComputers().value().empty());
}

// A write the store did not keep publishes the list it still holds, never the one asked for: an
// approval the settings did not keep lifts no computer.
TEST_F(WatchedDesktopControlApprovals, PublishWhatTheStoreHoldsAfterAWriteItDidNotKeep) {
    const auto bravo = approvalOf(1, "Bravo");
    auto watched = std::make_shared<WatchedDesktopControlApprovalStore>(std::make_shared<UnwritableStore>(std::vector{bravo}));
    watched->start(step.executor());
    step.runReady();
    write(*watched, {bravo, approvalOf(2, "Charlie")});
    EXPECT_EQ(watched->approvedComputers().value(), std::vector{bravo});
}

} // namespace
} // namespace ov::watched_desktop_control_approval_store_test
