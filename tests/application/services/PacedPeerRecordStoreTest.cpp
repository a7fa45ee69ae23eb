#include "application/services/PacedPeerRecordStore.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakePeerRecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

    std::vector<PeerRecord> all(PeerRecordStore& from) {
        std::vector<PeerRecord> records;
        finish([&]() -> asio::awaitable<void> { records = co_await from.allRecords(); });
        return records;
    }
    std::optional<PeerRecord> recordOf(PeerRecordStore& from, InstallationID peer) {
        std::optional<PeerRecord> record;
        finish([&]() -> asio::awaitable<void> { record = co_await from.record(peer); });
        return record;
    }
    void save(PeerRecordStore& to, PeerRecord record) {
        finish([&]() -> asio::awaitable<void> { co_await to.save(std::move(record)); });
    }
    static constexpr double day = 24.0 * 3600;
    /// A thousand days after the reference date, so that records can be dated long before.
    static constexpr WallClockDate today{1000 * day};

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(0), today);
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
    record.pictureLasted = true;
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    EXPECT_EQ(file->writes(), 1U);
    record.name = "Studio 2";
    finish([&]() -> asio::awaitable<void> { co_await paced->save(record); });
    EXPECT_EQ(file->writes(), 2U);
}

// A computer that greets sealed with a key is bound for the run: its record is read back from here
// and never reaches the store, until its picture lasts or the person approves it; then it is
// written, key and all, and a later save that knows nothing of its standing does not take it back.
TEST_F(PacedPeerRecords, OnlyThePersonsComputersAreWrittenAStrangerIsHeldForTheRun) {
    PeerRecord stranger;
    stranger.peer = InstallationID::random();
    stranger.name = "Neighbour";
    stranger.computerKey = PeerIdentityKey{};
    save(*paced, stranger);
    EXPECT_EQ(file->writes(), 0U);
    EXPECT_EQ(recordOf(*file, stranger.peer), std::nullopt);
    EXPECT_EQ(recordOf(*paced, stranger.peer), stranger) << "remembered for the run";
    ASSERT_EQ(all(*paced).size(), 1U);

    auto earned = stranger;
    earned.pictureLasted = true;
    save(*paced, earned);
    const auto written = recordOf(*file, stranger.peer);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->pictureLasted);
    EXPECT_EQ(written->computerKey, stranger.computerKey);
    EXPECT_EQ(written->lastSeen, today);

    auto unaware = stranger; // as a part that read the record before it was earned would save it
    unaware.name = "Laptop";
    save(*paced, unaware);
    const auto kept = recordOf(*file, stranger.peer);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->pictureLasted) << "standing never goes back";
    EXPECT_EQ(kept->name, "Laptop");

    // Approved for something in this run, a stranger is written with its approval.
    PeerRecord approved;
    approved.peer = InstallationID::random();
    save(*paced, approved);
    approved.approvedByPerson = true;
    save(*paced, approved);
    ASSERT_TRUE(recordOf(*file, approved.peer));
    EXPECT_TRUE(recordOf(*file, approved.peer)->approvedByPerson);
}

// The store holds at most 128 records: a computer the person approved takes the place of the one
// seen longest ago that the person never approved, and a picture that lasted takes none (it waits
// for the run); a record not seen for 180 days goes unless approved. Stored records are dated in
// days before today; the newcomer is saved today.
TEST_F(PacedPeerRecords, TheStoreIsCappedAndForgetsComputersNotSeenForHalfAYearUnlessApproved) {
    struct Stored {
        bool approved;
        std::optional<double> seenDaysAgo; // none: written before records were dated
    };
    struct Case {
        const char* name;
        std::vector<Stored> stored;
        std::optional<bool> newcomerApproved; // none: no newcomer, the records are only read
        std::vector<std::size_t> gone;        // of `stored`, the records no longer in the store
        bool newcomerStored;
    };
    const auto seen = [](std::size_t count, std::size_t approvedFrom = SIZE_MAX) {
        std::vector<Stored> stored;
        for (std::size_t i = 0; i < count; ++i) {
            stored.push_back({i >= approvedFrom, static_cast<double>(i + 1)}); // the last seen longest ago
        }
        return stored;
    };
    const Case cases[] = {
        {"127 stored: a new one fits", seen(127), false, {}, true},
        {"128 stored: a picture of this run pushes out no earlier run's record and waits for the run", seen(128),
         false, {}, false},
        {"128 stored: an approved newcomer takes the place of the one seen longest ago", seen(128), true, {127}, true},
        {"approved ones are never pushed out", seen(128, 118), true, {117}, true},
        {"all approved: a picture alone waits for the run", seen(128, 0), false, {}, false},
        {"all approved: an approved one takes the place of the one seen longest ago", seen(128, 0), true, {127}, true},
        {"not seen for 180 days", {{false, 179.9}, {false, 180}, {false, 400}, {true, 400}}, std::nullopt, {1, 2}, false},
        {"written before records were dated: its age counts from now", {{false, std::nullopt}}, std::nullopt, {}, false},
        {"an earlier version's 200 records: the oldest 72 never approved go",
         seen(200, 190), std::nullopt, [] {
             std::vector<std::size_t> gone;
             for (std::size_t i = 118; i < 190; ++i) {
                 gone.push_back(i);
             }
             return gone;
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file = std::make_shared<testing::FakePeerRecordStore>();
        paced = PacedPeerRecordStore::make(step.executor(), file, clock);
        std::vector<InstallationID> peers;
        for (const auto& stored : c.stored) {
            PeerRecord record;
            record.peer = InstallationID::random();
            record.approvedByPerson = stored.approved;
            record.pictureLasted = !stored.approved;
            if (stored.seenDaysAgo) {
                record.lastSeen = today.addingSeconds(-*stored.seenDaysAgo * day);
            }
            save(*file, record);
            peers.push_back(record.peer);
        }
        PeerRecord newcomer;
        newcomer.peer = InstallationID::random();
        if (c.newcomerApproved) {
            newcomer.approvedByPerson = *c.newcomerApproved;
            newcomer.pictureLasted = !*c.newcomerApproved;
            save(*paced, newcomer);
        } else {
            (void)all(*paced);
        }
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const bool gone = std::ranges::find(c.gone, i) != c.gone.end();
            const auto record = recordOf(*file, peers[i]);
            EXPECT_EQ(!record, gone) << "stored record " << i;
            if (record) {
                EXPECT_TRUE(record->lastSeen) << "stored record " << i;
            }
        }
        EXPECT_EQ(recordOf(*file, newcomer.peer).has_value(), c.newcomerStored);
        EXPECT_LE(all(*file).size(), PacedPeerRecordStore::storedRecords);
        if (c.newcomerApproved) {
            EXPECT_TRUE(recordOf(*paced, newcomer.peer)) << "a newcomer that waits is still known for the run";
        }
    }
}

} // namespace
} // namespace ov::paced_peer_record_store_test
