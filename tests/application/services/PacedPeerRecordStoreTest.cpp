#include "application/services/PacedPeerRecordStore.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakePeerRecordStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ov::paced_peer_record_store_test {
namespace {

class PacedPeerRecords : public ::testing::Test {
protected:
    template <class Make>
    void finish(Make make) {
        auto task = spawnTask(step.executor(), std::move(make));
        step.runReady();
        ASSERT_TRUE(task.isFinished());
    }
    void remember(const RememberedPeer& peer) {
        finish([&]() -> asio::awaitable<void> { co_await paced->rememberLastComputer(peer); });
    }
    std::optional<RememberedPeer> read(PeerRecordStore& from) {
        std::optional<RememberedPeer> last;
        finish([&]() -> asio::awaitable<void> { last = co_await from.lastComputer(); });
        return last;
    }
    static RememberedPeer computer(std::uint8_t n) {
        return RememberedPeer{InstallationID::random(), "Computer " + std::to_string(n)};
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<testing::FakePeerRecordStore> file = std::make_shared<testing::FakePeerRecordStore>();
    std::shared_ptr<PacedPeerRecordStore> paced = PacedPeerRecordStore::make(step.executor(), file, clock);
};

// Computers that come and go by the hundred name the last computer each time: the file is
// written at most once a second, with the last of them when the second ends, and not at all for
// the one it already holds; a reader meanwhile sees the one waiting.
TEST_F(PacedPeerRecords, TheLastComputerIsWrittenOnceASecondTheLastWinningAndARepeatNotAtAll) {
    const auto first = computer(1);
    remember(first);
    EXPECT_EQ(file->writes(), 1U);
    clock->advance(TimeSpan::seconds(5));
    remember(first);
    EXPECT_EQ(file->writes(), 1U);

    RememberedPeer last;
    for (std::uint8_t n = 2; n <= 100; ++n) {
        last = computer(n);
        remember(last);
    }
    EXPECT_EQ(file->writes(), 1U);
    EXPECT_EQ(read(*file), first);
    EXPECT_EQ(read(*paced), last);
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(file->writes(), 2U);
    EXPECT_EQ(read(*file), last);

    // Several within a second that end where they began write nothing more.
    remember(computer(101));
    remember(last);
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(file->writes(), 2U);
    EXPECT_EQ(read(*file), last);
}

// The program quits within the second of a last computer: it is written then, once, and the end of
// that second writes nothing more.
TEST_F(PacedPeerRecords, TheLastComputerWaitingForItsSecondIsWrittenWhenTheProgramQuits) {
    remember(computer(1));
    const auto second = computer(2);
    remember(second);
    EXPECT_EQ(file->writes(), 1U);
    finish([&]() -> asio::awaitable<void> { co_await paced->writeHeld(); });
    EXPECT_EQ(file->writes(), 2U);
    EXPECT_EQ(read(*file), second);
    clock->advance(TimeSpan::seconds(1));
    finish([&]() -> asio::awaitable<void> { co_await paced->writeHeld(); });
    EXPECT_EQ(file->writes(), 2U);
    EXPECT_EQ(read(*file), second);
}

TEST_F(PacedPeerRecords, ARecordSavedAsItIsStoredIsNotWrittenAgain) {
    PeerRecord record;
    record.peer = InstallationID::random();
    record.name = "Studio";
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    EXPECT_EQ(file->writes(), 1U);
    record.name = "Studio 2";
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    EXPECT_EQ(file->writes(), 2U);
}

} // namespace
} // namespace ov::paced_peer_record_store_test
