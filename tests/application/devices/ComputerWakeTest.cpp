#include "application/devices/ComputerWake.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/wake/WakeRounds.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeWakeNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ov::computer_wake_test {
namespace {

using namespace ov::testing;

HardwareAddress wakeMac(std::uint8_t last) { return HardwareAddress({0x3c, 0x22, 0xfb, 0x10, 0x20, last}); }

class WakeBoardDouble final : public ComputerWakeBoard {
public:
    std::unordered_set<InstallationID> lockedComputers() const override { return locked; }
    void showCalled(std::unordered_set<InstallationID> computers) override { called = std::move(computers); }

    std::unordered_set<InstallationID> locked;
    std::unordered_set<InstallationID> called;
};

/// Counts as the program's English table writes them, so the log line reads as a user reads it.
class WakeLogCounts final : public CountedWords {
public:
    std::string count(CountedNoun noun, std::int64_t count) const override {
        const auto* one = noun == CountedNoun::hardwareAddress ? "address"
                          : noun == CountedNoun::ipAddress     ? "IP address"
                          : noun == CountedNoun::subnet        ? "subnet"
                          : noun == CountedNoun::router        ? "router"
                                                               : "computer";
        const std::string word = count == 1 ? one : std::string(one) + (noun == CountedNoun::hardwareAddress || noun == CountedNoun::ipAddress ? "es" : "s");
        return std::to_string(count) + " " + word;
    }
};

class ComputerWakeTest : public ::testing::Test {
protected:
    void SetUp() override { marks->set(homeNetwork); }

    void TearDown() override {
        wake->stop();
        step.runReady();
    }

    template <class Make>
    void finish(Make make) {
        auto task = spawnTask(step.executor(), std::move(make));
        step.runReady();
        ASSERT_TRUE(task.isFinished());
    }
    void start(std::optional<ConnectionIdentitySeed> seed = ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 1)}) {
        finish([&]() -> asio::awaitable<void> {
            co_await wake->start(display, seed, [this](std::unordered_set<InstallationID> computers) -> asio::awaitable<void> {
                askedToWake.push_back(std::move(computers));
                co_return;
            });
        });
    }
    void keep(InstallationID computer, std::uint8_t mac) {
        auto statement = *ComputerWakeStatement::make({wakeMac(mac)}, 50000, {});
        const std::vector<ComputerLink> links;
        finish([&]() -> asio::awaitable<void> { co_await wake->keep(computer, statement, links); });
    }
    void wakeAll(std::unordered_set<InstallationID> showing = {}) {
        finish([&]() -> asio::awaitable<void> { co_await wake->wakeComputers(showing); });
    }
    WakeTargets stored() {
        WakeTargets result;
        finish([&]() -> asio::awaitable<void> { result = co_await store->load(); });
        return result;
    }
    std::size_t sentTo(std::uint16_t port) const {
        const auto sent = sender->sent();
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [port](const WakeDatagram& d) { return d.port == port; }));
    }
    std::vector<ComputerWakeOutcome> outcomes() const {
        std::vector<ComputerWakeOutcome> result;
        for (const auto& event : recorded) {
            result.push_back(std::get<AnalyticsEvent::ComputerWakeFinished>(event.value).outcome);
        }
        return result;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(step, MonotonicInstant(), WallClockDate::fromUnixSeconds(1'800'000'000));
    std::shared_ptr<FakeWakePacketSender> sender = std::make_shared<FakeWakePacketSender>();
    std::shared_ptr<FakeWakeTargetStore> store = std::make_shared<FakeWakeTargetStore>();
    std::shared_ptr<FakeNetworkMarkReader> marks = std::make_shared<FakeNetworkMarkReader>();
    std::shared_ptr<FakeNeighbourAddressReader> neighbours = std::make_shared<FakeNeighbourAddressReader>();
    std::shared_ptr<FakeIdentitySignatures> signatures = std::make_shared<FakeIdentitySignatures>();
    std::shared_ptr<WakeBoardDouble> board = std::make_shared<WakeBoardDouble>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    std::vector<std::unordered_set<InstallationID>> askedToWake;
    WakeNetwork homeNetwork{{wakeMac(0xee)}, {}};
    InstallationID display = InstallationID::random();
    InstallationID studio = InstallationID::random();
    InstallationID laptop = InstallationID::random();
    std::shared_ptr<ComputerWake> wake = ComputerWake::make(
        step.executor(), ComputerWakePorts{sender, store, marks, neighbours, signatures, std::make_shared<WakeLogCounts>()}, board, clock,
        [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log);
};

TEST_F(ComputerWakeTest, AKeepBeforeStartAddsToTheStoredListInsteadOfReplacingIt) {
    WakeTargets earlier;
    earlier.keep(WakeTarget::make(laptop, {wakeMac(2)}, 50000, clock->wallTime(), homeNetwork));
    finish([&]() -> asio::awaitable<void> { co_await store->save(earlier); });

    keep(studio, 1);
    const auto saved = stored();
    EXPECT_NE(saved.target(laptop), nullptr);
    ASSERT_NE(saved.target(studio), nullptr);
    EXPECT_EQ(saved.target(studio)->network(), homeNetwork);
    EXPECT_TRUE(log->contains("is kept with 1 address, 0 seen by this computer, 0 IP addresses, by 1 router"));
}

TEST_F(ComputerWakeTest, NothingIsCalledBeforeAStartWithASeed) {
    keep(studio, 1);
    wakeAll();
    start(std::nullopt);
    wakeAll();
    clock->advance(TimeSpan::seconds(61));
    EXPECT_TRUE(sender->sent().empty());
    EXPECT_TRUE(board->called.empty());
}

TEST_F(ComputerWakeTest, ARoundSendsFourteenTimesAndEndsWithoutAnAnswer) {
    start();
    keep(studio, 1);
    wakeAll();
    EXPECT_TRUE(wake->isCalling(studio));
    EXPECT_EQ(board->called, std::unordered_set<InstallationID>{studio});
    EXPECT_EQ(sentTo(9), 1u);       // the magic packet at 0 s
    EXPECT_EQ(sentTo(50000), 1u);   // and the signed call
    clock->advance(TimeSpan::seconds(59));
    EXPECT_TRUE(wake->isCalling(studio));
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(sentTo(9), WakeRounds::offsets.size());
    EXPECT_FALSE(wake->isCalling(studio));
    EXPECT_TRUE(board->called.empty());
    EXPECT_EQ(outcomes(), std::vector<ComputerWakeOutcome>{ComputerWakeOutcome::noAnswer});
    EXPECT_TRUE(log->contains("the call to Computer " + studio.uuidString() + " ended: noAnswer"));
}

TEST_F(ComputerWakeTest, AConnectedComputerEndsConnectedAtTheSecondLockedInstant) {
    start();
    keep(studio, 1);
    wakeAll();
    wake->connected(studio);
    board->locked = {studio};
    clock->advance(TimeSpan::seconds(2));  // seen locked once
    EXPECT_TRUE(wake->isCalling(studio));
    EXPECT_EQ(askedToWake.size(), 1u);
    clock->advance(TimeSpan::seconds(3));  // and again
    EXPECT_FALSE(wake->isCalling(studio));
    EXPECT_EQ(outcomes(), std::vector<ComputerWakeOutcome>{ComputerWakeOutcome::connected});
    const auto sends = sender->sent().size();
    clock->advance(TimeSpan::seconds(60));  // the round stops without sending
    EXPECT_EQ(sender->sent().size(), sends);
}

TEST_F(ComputerWakeTest, ASecondWakeCallsOnlyNewComputersUnderTheNextRound) {
    start();
    keep(studio, 1);
    wakeAll();
    wakeAll();
    EXPECT_EQ(sentTo(9), 1u);
    keep(laptop, 2);
    wakeAll();
    EXPECT_EQ(sentTo(9), 2u);
    std::int64_t round = 0;
    finish([&]() -> asio::awaitable<void> { round = co_await wake->lastRound(); });
    EXPECT_EQ(round, 2);

    wake->stop();
    step.runReady();
    EXPECT_FALSE(wake->isCalling(studio));
    clock->advance(TimeSpan::seconds(61));
    EXPECT_TRUE(outcomes().empty());
    wakeAll({laptop});
    finish([&]() -> asio::awaitable<void> { round = co_await wake->lastRound(); });
    EXPECT_EQ(round, 3);
    EXPECT_TRUE(wake->isCalling(studio));
    EXPECT_FALSE(wake->isCalling(laptop));
}

TEST_F(ComputerWakeTest, ARefusedSignatureStillSendsTheMagicPackets) {
    start();
    keep(studio, 1);
    signatures->refuse(true);
    wakeAll();
    EXPECT_EQ(sentTo(9), 1u);
    EXPECT_EQ(sentTo(50000), 0u);
}

TEST_F(ComputerWakeTest, AKeepOnNoNetworkKeepsWhatWasKnown) {
    start();
    keep(studio, 1);
    marks->set(WakeNetwork());
    auto statement = *ComputerWakeStatement::make({wakeMac(3)}, 50001, {});
    const std::vector<ComputerLink> links;
    finish([&]() -> asio::awaitable<void> { co_await wake->keep(studio, statement, links); });
    clock->advance(TimeSpan::seconds(1));  // a second statement within the second is taken at its end
    const auto saved = stored();
    const auto* target = saved.target(studio);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->network(), homeNetwork);
    EXPECT_EQ(target->addresses, (std::vector<HardwareAddress>{wakeMac(3), wakeMac(1)}));

    // A computer first seen on no network is kept, but no round ever reaches it.
    finish([&]() -> asio::awaitable<void> { co_await wake->keep(laptop, statement, links); });
    marks->set(homeNetwork);
    wakeAll({studio});
    EXPECT_TRUE(wake->isCalling(laptop));
    EXPECT_TRUE(sender->sent().empty());
}

} // namespace
} // namespace ov::computer_wake_test

namespace ov::computer_wake_test {
namespace {

/// The lines as the program's log receives them, each with the source it is counted under.
class SourcedLog final : public LogSink {
public:
    void record(LogEntry entry) override { lines.emplace_back(std::string(), std::move(entry.message)); }
    void recordRepeatable(LogEntry entry, LogRepeatKey key) override {
        lines.emplace_back(std::move(key.source), std::move(entry.message));
    }
    std::size_t count(std::string_view fragment) const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.second.find(fragment) != std::string::npos;
        }));
    }
    std::vector<std::pair<std::string, std::string>> lines;
};

class PacedComputerWakeTest : public ComputerWakeTest {
protected:
    void state(std::uint8_t mac) { keep(studio, mac); }
    void forgetStudio() {
        finish([&]() -> asio::awaitable<void> { co_await wake->forget(studio); });
    }
    std::vector<HardwareAddress> storedAddresses() {
        const auto saved = stored();
        const auto* target = saved.target(studio);
        return target ? target->addresses : std::vector<HardwareAddress>{};
    }
    std::size_t keptLines() const { return sourced->count("Computer " + studio.uuidString() + " is kept with"); }

    PacedComputerWakeTest() {
        wake = ComputerWake::make(step.executor(),
                                  ComputerWakePorts{sender, store, marks, neighbours, signatures,
                                                    std::make_shared<WakeLogCounts>()},
                                  board, clock, {}, sourced);
    }

    std::shared_ptr<SourcedLog> sourced = std::make_shared<SourcedLog>();
};

// A computer that states its wake addresses again and again costs at most a save and a line a
// second: a repeat of what is stored writes and says nothing, and of the changes within a second
// only the last is written, when the second ends.
TEST_F(PacedComputerWakeTest, RepeatedStatementsWriteNothingAndChangesAreWrittenOnceASecondTheLastWinning) {
    start();
    state(1);
    EXPECT_EQ(store->saves(), 1U);
    EXPECT_EQ(keptLines(), 1U);

    // Repeats, within the second and after it.
    for (int i = 0; i < 5; ++i) {
        state(1);
    }
    clock->advance(TimeSpan::seconds(2));
    state(1);
    EXPECT_EQ(store->saves(), 1U);
    EXPECT_EQ(keptLines(), 1U);

    // Changes within a second of the last one taken: kept until the second ends, then the last.
    for (std::uint8_t mac = 2; mac <= 6; ++mac) {
        state(mac);
    }
    clock->advance(TimeSpan::milliseconds(900));
    EXPECT_EQ(store->saves(), 1U);
    EXPECT_EQ(storedAddresses(), std::vector<HardwareAddress>{wakeMac(1)});
    clock->advance(TimeSpan::milliseconds(100));
    EXPECT_EQ(store->saves(), 2U);
    EXPECT_EQ(keptLines(), 2U);
    EXPECT_EQ(storedAddresses(), std::vector<HardwareAddress>{wakeMac(6)});

    // A goodbye for good takes its turn with the statements: the last word wins.
    state(7);
    forgetStudio();
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(store->saves(), 3U);
    EXPECT_TRUE(storedAddresses().empty());
    EXPECT_EQ(keptLines(), 2U);
    EXPECT_EQ(sourced->count("is no longer called"), 1U);

    // A stop, before sleep or quit, takes what waits for its second at once.
    state(8);
    EXPECT_EQ(store->saves(), 3U);
    wake->stop();
    step.runReady();
    EXPECT_EQ(store->saves(), 4U);
    EXPECT_EQ(storedAddresses(), std::vector<HardwareAddress>{wakeMac(8)});
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(store->saves(), 4U);

    // Every line about the computer is counted under the computer's own name.
    for (const auto& [source, message] : sourced->lines) {
        if (message.find(studio.uuidString()) != std::string::npos) {
            EXPECT_EQ(source, ComputerLog::nameOf(studio)) << message;
        }
    }
}

// The quit comes after the stop and the goodbyes: what a computer stated during the goodbyes,
// waiting for a second that the program does not live to see end, is written when the quit asks
// for what is held, and a statement after that (a late "forget me") is written at once.
TEST_F(PacedComputerWakeTest, TheQuitWritesWhatWasStatedDuringTheGoodbyesAndLaterStatementsAtOnce) {
    start();
    state(1);
    EXPECT_EQ(store->saves(), 1U);
    wake->stop();
    step.runReady();
    state(2);
    EXPECT_EQ(store->saves(), 1U) << "within its computer's second, the statement waits";
    finish([&]() -> asio::awaitable<void> { co_await wake->writeHeld(); });
    EXPECT_EQ(store->saves(), 2U);
    EXPECT_EQ(storedAddresses(), std::vector<HardwareAddress>{wakeMac(2)});
    forgetStudio();
    EXPECT_EQ(store->saves(), 3U);
    EXPECT_TRUE(storedAddresses().empty());
    EXPECT_EQ(sourced->count("is no longer called"), 1U);
}

// A target kept for a computer that keeps stating the same is renewed once a day, so its 30 days
// count from when it was last seen, not from when it first stated it.
TEST_F(PacedComputerWakeTest, ARepeatedStatementRenewsItsTargetOnceADay) {
    start();
    state(1);
    const auto first = stored().target(studio)->keptAt;
    clock->advance(TimeSpan::seconds(86'399));
    state(1);
    EXPECT_EQ(store->saves(), 1U);
    clock->advance(TimeSpan::seconds(1));
    state(1);
    EXPECT_EQ(store->saves(), 2U);
    EXPECT_EQ(stored().target(studio)->keptAt.secondsSince(first), 86'400.0);
}

} // namespace
} // namespace ov::computer_wake_test
