#include "application/files/DisplayFileSharing.h"
#include "application/files/RecordingFilesConnection.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/store/FilesApprovalStore.h"
#include "ports/testing/FakeFileTree.h"
#include "ports/testing/FakeSettingsStore.h"
#include "wire/text/Base64.h"

#include <gtest/gtest.h>

namespace ov::display_file_sharing_test {
namespace {

using testing::RecordingConnection;
using wire::FilesAccessState;

// Keeps the approvals in a plain vector that a test can fill before `start` and read afterwards.
// `writes` counts the calls that store, so a test can tell "never written" from "written as an
// empty list".
class MemoryApprovals final : public FilesApprovalStore {
public:
    asio::awaitable<std::vector<FilesApproval>> approvals() override { co_return stored; }
    asio::awaitable<void> setApprovals(std::vector<FilesApproval> approvals) override {
        stored = std::move(approvals);
        ++writes;
        co_return;
    }
    std::vector<FilesApproval> stored;
    int writes = 0;
};

/// Runs disk work at once, on the caller's thread; while held, keeps it until let go.
class InlineDisk final : public FilesDiskQueue {
public:
    void post(Work work) override {
        if (held) {
            waiting.push_back(std::move(work));
        } else {
            work();
        }
    }
    void letGo() {
        // Cleared before the loop, so work that posts more work while it runs has that run at once
        // instead of being kept again. Taking the list out with `exchange` also means nothing can
        // grow the vector being walked.
        held = false;
        for (auto& work : std::exchange(waiting, {})) {
            work();
        }
    }
    bool held = false;
    std::vector<Work> waiting;
};

// Equal seeds give equal keys, so two connections made with the same seed count as the same
// computer.
PeerIdentityKey keyOf(std::uint8_t seed) { return PeerIdentityKey{std::vector<std::uint8_t>(32, seed)}; }

struct DisplayFileSharingTest : ::testing::Test {
    // Declared ahead of the clock, which is built from it. Members are destroyed in reverse order,
    // so it also outlives the fixture's other members.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<testing::FakeFileTree> tree = std::make_shared<testing::FakeFileTree>();
    /// The sharing's own store once started; `approvals` still reaches it.
    std::unique_ptr<MemoryApprovals> ownedApprovals = std::make_unique<MemoryApprovals>();
    // Taken while the fixture still owns the store, because `start` moves `ownedApprovals` away
    // and leaves it null. It must stay declared after `ownedApprovals`.
    MemoryApprovals* approvals = ownedApprovals.get();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> events;
    std::shared_ptr<DisplayFileSharing> sharing;
    std::vector<std::shared_ptr<RecordingConnection>> connections;
    /// Every disk queue the sharing made, in order: its own first, then one per connection.
    std::vector<std::shared_ptr<InlineDisk>> disks;

    // Writes the setting before the sharing exists, so the sharing starts with the switch already
    // in the wanted position. Call it once per test: the approvals store is given away here.
    void start(bool sharesFiles) {
        run([&]() -> asio::awaitable<void> {
            co_await settings->setValue(sharesFiles, SettingsCatalog::sharesFilesWithComputers().address());
        });
        sharing = DisplayFileSharing::make(step.executor(), tree, std::move(ownedApprovals), settings, clock,
                                           [this] {
                                               // Keeping a second reference lets a test hold or let
                                               // go a queue the sharing is using, picked by its
                                               // index in `disks`.
                                               disks.push_back(std::make_shared<InlineDisk>());
                                               return disks.back();
                                           },
                                           [this](const AnalyticsEvent& event) { events.push_back(event); }, log);
        run([&]() -> asio::awaitable<void> { co_await sharing->start(); });
    }
    // Runs after a failed ASSERT too, so it can't assume the test let go its disks or closed its
    // connections. Held disk work goes first, then the closes, whose notices are only posted and
    // need `runReady` to arrive, then the timers, and the sharing is stopped last.
    void TearDown() override {
        // A connection and its service hold each other until the connection closes, as in the
        // program, where the session's end closes it.
        // A timer still waiting holds the clock: letting the clock run past every deadline ends them.
        for (const auto& disk : disks) {
            disk->letGo();
        }
        for (const auto& connection : connections) {
            connection->close();
        }
        step.runReady();
        clock->advance(TimeSpan::seconds(3600));
        step.runReady();
        if (sharing) {
            sharing->stop();
            step.runReady();
        }
    }
    // Runs a coroutine as far as it gets without time passing. The bodies capture their caller's
    // locals by reference, so they have to finish within this one `runReady`; a body that waits
    // for the clock would still be suspended when the locals are gone.
    void run(std::function<asio::awaitable<void>()> body) {
        auto task = spawnTask(step.executor(), std::move(body));
        step.runReady();
    }
    // Returns once `serve` has run, so the first state sent is already in `messages`. The default
    // installation is evaluated per call, which makes each connection a new installation unless
    // the test names one.
    std::shared_ptr<RecordingConnection> connect(std::uint8_t seed, const std::string& name = "Studio",
                                                 InstallationID installation = InstallationID::random()) {
        auto connection = std::make_shared<RecordingConnection>(step.executor(), keyOf(seed));
        PeerDescription computer;
        computer.name = name;
        computer.installationID = installation;
        run([&]() -> asio::awaitable<void> { co_await sharing->serve(connection, computer, nullptr); });
        connections.push_back(connection);
        return connection;
    }
    // Needs a connection that was served and is still open: `ask` calls through the output that
    // `attach` sets and a close lets go.
    void ask(const std::shared_ptr<RecordingConnection>& connection) {
        // The service is the connection's output; the computer's ask reaches it there.
        asio::post(step.executor(), [connection] { connection->ask(); });
        step.runReady();
    }
    // The key picks the computer being answered. An answer whose key is not that of the question
    // shown changes nothing, which the ten-second test relies on.
    void answer(std::uint8_t seed, bool allows) {
        // Named first: gcc 12 destroys a temporary inside a co_await expression twice.
        FilesApprovalQuestion question{keyOf(seed), "", false};
        run([&]() -> asio::awaitable<void> { co_await sharing->answer(question, allows); });
    }
    // Searches from the newest message back, as a connection may be sent several states, such as
    // awaiting approval and then allowed. Gives nullopt if no state was sent; it works after a
    // close too, since the messages are kept.
    static std::optional<FilesAccessState> lastState(const RecordingConnection& connection) {
        for (auto message = connection.messages.rbegin(); message != connection.messages.rend(); ++message) {
            if (const auto* state = std::get_if<FilesAccessState>(&message->value)) {
                return *state;
            }
        }
        return std::nullopt;
    }
    // Ids are matched within one connection, so two connections can use the same id without being
    // confused.
    static std::optional<wire::FilesReply> replyTo(const RecordingConnection& connection, std::uint32_t id) {
        for (const auto& message : connection.messages) {
            if (const auto* reply = std::get_if<wire::FilesReply>(&message.value); reply && reply->id == id) {
                return *reply;
            }
        }
        return std::nullopt;
    }
    static bool isAllowed(const RecordingConnection& connection) {
        const auto state = lastState(connection);
        return state && std::holds_alternative<FilesAccessState::Allowed>(state->state);
    }
};

TEST_F(DisplayFileSharingTest, AnApprovedComputerIsServedAtOnceOnlyWhileSharingIsOn) {
    // Has to precede `start`, so that the approval counts as one made earlier.
    approvals->stored = {FilesApproval{keyOf(1), "Studio"}};
    start(true);
    EXPECT_TRUE(sharing->sharing());
    auto approved = connect(1);
    EXPECT_TRUE(isAllowed(*approved));
    auto stranger = connect(2);
    EXPECT_EQ(lastState(*stranger), FilesAccessState::notShared());

    run([&]() -> asio::awaitable<void> {
        co_await settings->setValue(false, SettingsCatalog::sharesFilesWithComputers().address());
    });
    step.runReady();
    EXPECT_FALSE(sharing->sharing());
    EXPECT_TRUE(approved->closed);
    EXPECT_EQ(lastState(*approved), FilesAccessState::notShared());
    // Two, because the stranger's connection is counted as well, although it was never allowed.
    EXPECT_TRUE(log->contains("Files sharing turned off: 2 files connections close"));
    // The approval for this key is still stored, but with the switch off it doesn't open the
    // files.
    auto later = connect(1);
    EXPECT_EQ(lastState(*later), FilesAccessState::notShared());
}

// One computer's disk work that never comes back (a file that blocks, a hung disk) holds up its own
// connection only: another computer's request is answered meanwhile.
TEST_F(DisplayFileSharingTest, EachConnectionsDiskWorkWaitsOnAQueueOfItsOwn) {
    approvals->stored = {FilesApproval{keyOf(1), "Studio"}, FilesApproval{keyOf(2), "Laptop"}};
    const auto notes = tree->addFile(FileTreeVolume::homeID, {"notes.txt"}, "notes");
    start(true);
    auto stuck = connect(1);
    auto other = connect(2);
    ASSERT_TRUE(isAllowed(*stuck));
    ASSERT_TRUE(isAllowed(*other));
    ASSERT_EQ(disks.size(), 3u) << "the sharing's own queue and one per connection";
    // Index 0 is the sharing's own queue, 1 belongs to `stuck` and 2 to `other`, in the order they
    // connected. Holding starts only after both were allowed, so just the stat request is kept
    // back.
    disks[1]->held = true;

    const wire::FilesRequest stat{7, wire::FilesRequest::Stat{{notes.volume, {"notes.txt"}, notes.item}}};
    for (const auto& connection : {stuck, other}) {
        asio::post(step.executor(), [connection, stat] { connection->request(stat); });
    }
    step.runReady();
    EXPECT_FALSE(replyTo(*stuck, 7)) << "the held disk answered";
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(replyTo(*other, 7)) << "the other computer waited behind the held disk";
    EXPECT_EQ(replyTo(*other, 7)->outcome, wire::WireFileOutcome::ok);

    disks[1]->letGo();
    step.runReady();
    ASSERT_TRUE(replyTo(*stuck, 7));
    EXPECT_EQ(replyTo(*stuck, 7)->outcome, wire::WireFileOutcome::ok);
}

TEST_F(DisplayFileSharingTest, AnAllowedAnswerIsRememberedAndOpensEveryConnectionOfThatComputer) {
    start(true);
    auto first = connect(3, "Laptop");
    auto second = connect(3, "Laptop");
    // Never asks, yet must open with the others: the answer applies to the key, not to the
    // connection that asked.
    auto idle = connect(3, "Laptop");
    ask(first);
    ask(second);
    ASSERT_TRUE(sharing->question().value());
    EXPECT_EQ(sharing->question().value()->computerName, "Laptop");
    EXPECT_EQ(lastState(*first), FilesAccessState::awaitingApproval());
    answer(3, true);
    EXPECT_TRUE(isAllowed(*first));
    EXPECT_TRUE(isAllowed(*second));
    EXPECT_TRUE(isAllowed(*idle));
    // Three connections with one key leave a single approval.
    EXPECT_EQ(approvals->stored, (std::vector<FilesApproval>{{keyOf(3), "Laptop"}}));
    EXPECT_FALSE(sharing->question().value());
    ASSERT_EQ(events.size(), 1u);
    // The second argument is false because sharing was already on; the test that allows while it
    // is off expects true.
    EXPECT_EQ(events[0], AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::approved, false));
    EXPECT_TRUE(isAllowed(*connect(3)));

    // The computer to remove is named by its key in Base64, so this must encode the same bytes as
    // `keyOf(3)`.
    AllowedComputer laptop{wire::Base64::encode(keyOf(3).bytes), "Laptop"};
    run([&]() -> asio::awaitable<void> { co_await sharing->remove(laptop); });
    EXPECT_TRUE(approvals->stored.empty());
    EXPECT_TRUE(first->closed);
    EXPECT_EQ(lastState(*connect(3)), FilesAccessState::notShared());
}

TEST_F(DisplayFileSharingTest, ADeniedComputerIsToldSoStoredNowhereAndAskedAboutAgainNextTime) {
    start(false);
    auto connection = connect(4);
    ask(connection);
    answer(4, false);
    EXPECT_EQ(lastState(*connection), FilesAccessState::denied());
    EXPECT_TRUE(connection->closed);
    EXPECT_FALSE(sharing->sharing());
    // Checks the count rather than the list, which would look empty even if an empty list had been
    // stored.
    EXPECT_EQ(approvals->writes, 0);
    EXPECT_EQ(events.back(), AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::denied, false));
    auto again = connect(4);
    EXPECT_EQ(lastState(*again), FilesAccessState::notShared());
    ask(again);
    EXPECT_TRUE(sharing->question().value());
}

TEST_F(DisplayFileSharingTest, AllowingWhileSharingIsOffTurnsItOn) {
    start(false);
    auto connection = connect(5);
    ask(connection);
    answer(5, true);
    EXPECT_TRUE(sharing->sharing());
    EXPECT_TRUE(isAllowed(*connection));
    EXPECT_EQ(events.back(), AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::approved, true));
    EXPECT_GE(tree->guardedFolderReads(), 1);
}

TEST_F(DisplayFileSharingTest, AComputerLeftUnseenBehindTheShownOneIsDroppedAfterTenSeconds) {
    start(true);
    auto first = connect(6, "First");
    auto second = connect(7, "Second");
    ask(first);
    clock->advance(TimeSpan::seconds(3));
    ask(second);
    EXPECT_EQ(sharing->question().value()->computerName, "First");
    // The second computer asked at 3 s, so at 12 s it has waited 9 s and stays. One more second
    // makes it 10 s, and it is dropped.
    clock->advance(TimeSpan::seconds(9));
    step.runReady();
    EXPECT_FALSE(second->closed);
    clock->advance(TimeSpan::seconds(1));
    step.runReady();
    EXPECT_EQ(lastState(*second), FilesAccessState::notShared());
    EXPECT_TRUE(log->contains("Files: a question waited 10 s unseen and was dropped"));
    clock->advance(TimeSpan::seconds(60));
    step.runReady();
    EXPECT_EQ(sharing->question().value()->computerName, "First") << "the shown question waits as long as it takes";
    answer(7, true);
    EXPECT_EQ(sharing->question().value()->computerName, "First") << "an answer for another computer is ignored";
}

// A computer whose files connection proved an approved key is told on as the person's: approved
// earlier, at once; else on the person's yes. One denied, or never asked about, is not.
TEST_F(DisplayFileSharingTest, AComputerServedAsApprovedIsToldAsThePersons) {
    approvals->stored = {FilesApproval{keyOf(1), "Studio"}};
    start(true);
    // Taken before any computer connects, so that every approval in the test is buffered here.
    auto told = sharing->personApprovals();
    const auto toldOf = [&] {
        std::vector<InstallationID> computers;
        // Reads only what is buffered: `next` on an empty stream would wait, and `run` would
        // return with the body unfinished. Each call empties the stream, so the next check sees
        // only newer approvals.
        while (told.bufferedCount() > 0) {
            run([&]() -> asio::awaitable<void> { computers.push_back(*co_await told.next()); });
        }
        return computers;
    };
    const auto earlier = InstallationID::random();
    connect(1, "Studio", earlier);
    EXPECT_EQ(toldOf(), std::vector{earlier}) << "approved earlier";
    const auto unasked = InstallationID::random();
    connect(2, "Laptop", unasked);
    EXPECT_TRUE(toldOf().empty()) << "never asked about";
    const auto asking = InstallationID::random();
    ask(connect(3, "Tablet", asking));
    EXPECT_TRUE(toldOf().empty()) << "waiting for the answer";
    answer(3, true);
    EXPECT_EQ(toldOf(), std::vector{asking}) << "allowed on the question";
    ask(connect(4, "Other", InstallationID::random()));
    answer(4, false);
    EXPECT_TRUE(toldOf().empty()) << "denied";
}

// Every files connection's proof is told, approved or not, as the key of its session's computer:
// only a proven key binds an installation beyond its session.
TEST_F(DisplayFileSharingTest, EveryFilesConnectionsProofIsToldAsItsComputersKey) {
    approvals->stored = {FilesApproval{keyOf(1), "Studio"}};
    start(true);
    auto told = sharing->provenKeys();
    const auto approved = InstallationID::random();
    const auto unknown = InstallationID::random();
    connect(1, "Studio", approved);
    connect(2, "Laptop", unknown);
    std::vector<ProvenComputerKey> proven;
    while (told.bufferedCount() > 0) {
        run([&]() -> asio::awaitable<void> { proven.push_back(*co_await told.next()); });
    }
    EXPECT_EQ(proven, (std::vector{ProvenComputerKey{approved, keyOf(1)}, ProvenComputerKey{unknown, keyOf(2)}}));
}

TEST(FilesApprovalQueueTest, TheHeadIsKeptWhileShownAndOthersHaveTenSecondsFromTheirFirstAsk) {
    FilesApprovalQueue queue;
    // Only the addresses matter here; each stands for one connection.
    int a = 0, b = 0, c = 0;
    queue.add({}, keyOf(1), MonotonicInstant(0), &a);
    queue.add({}, keyOf(2), MonotonicInstant(0) + TimeSpan::seconds(3), &b);
    // The same key joins the entry already waiting and doesn't extend its time: the limit stays at
    // 3 + 10 = 13 s, not 18 s.
    queue.add({}, keyOf(2), MonotonicInstant(0) + TimeSpan::seconds(8), &c);
    EXPECT_TRUE(queue.showHead(MonotonicInstant(0) + TimeSpan::seconds(4)).empty());
    EXPECT_EQ(queue.entries.size(), 2u);
    EXPECT_EQ(queue.entries[1].connections.size(), 2u);
    EXPECT_EQ(queue.nextExpiry(), MonotonicInstant(0) + TimeSpan::seconds(13));
    // Called exactly at the limit, which already counts as expired. The head, asked at 0 s, stays
    // because it was shown at 4 s.
    const auto dropped = queue.showHead(MonotonicInstant(0) + TimeSpan::seconds(13));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].key, keyOf(2));
    EXPECT_FALSE(queue.answerHead(keyOf(2)));
    queue.add({}, keyOf(3), MonotonicInstant(0) + TimeSpan::seconds(14), &b);
    // `a` was the head's only connection, so its entry goes and key 3 moves up. Asked at 14 s,
    // that one runs out at 24 s, before the call at 30 s could show it.
    queue.withdraw(&a);
    EXPECT_EQ(queue.entries.size(), 1u);
    queue.showHead(MonotonicInstant(0) + TimeSpan::seconds(30));
    EXPECT_EQ(queue.entries.size(), 0u) << "the new head was not shown yet, so its limit applied";
}

} // namespace
} // namespace ov::display_file_sharing_test
