/*
 * Takes a display session through adoption, supersession, reconnect, lock changes, stale timers
 * and its end, and checks what it sends, logs and publishes at each step. The fakes at the top
 * stand for services that answer late or throw, so a test can stop the session in the middle of a
 * wait and then close its connection. The fixture runs everything on one step executor: inputs are
 * yielded or delivered, run() handles them, and transcript() returns the lines written since it
 * was last read.
 */
#include "SessionTestKit.h"

#include "ports/power/PowerService.h"
#include "ports/power/WakePorts.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <gmock/gmock.h>

#include <stdexcept>

namespace ov::testing::display_session_lifecycle_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

/// A power service whose console state comes only when the test lets it (a service that asks
/// logind and takes its time), and says the screen is locked.
class SlowConsolePower final : public PowerService {
public:
    AsyncQueue<PowerEvent> events() override { return AsyncQueue<PowerEvent>(); }
    asio::awaitable<ConsoleState> consoleState() override {
        // The coroutine stays suspended here until release() pushes a value. The value itself is
        // not used; only its arrival matters.
        [[maybe_unused]] auto answered = co_await held_.next(asio::use_awaitable);
        co_return ConsoleState{true, true, false, false};
    }
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind) override { co_return PowerActivityToken(); }
    asio::awaitable<void> endActivity(PowerActivityToken) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
    void release() { held_.push(true); }

private:
    AsyncQueue<bool> held_;
};

/// This machine's wake addresses, listed only when the test lets them be (links read slowly).
class SlowWakeReception final : public WakeReception {
public:
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override {
        [[maybe_unused]] auto answered = co_await held_.next(asio::use_awaitable);
        // The list is empty on purpose: the test is about the wait, not about which addresses are
        // stated.
        co_return std::vector<HardwareAddress>{};
    }
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override { co_return std::vector<PeerIPAddress>{}; }
    std::optional<std::uint16_t> openWakeCallPort() override { return std::nullopt; }
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override { return AsyncQueue<std::vector<std::uint8_t>>(); }
    void release() { held_.push(true); }

private:
    AsyncQueue<bool> held_;
};

/// Computer wake that was calling this session's computer, and takes its time to hear that it
/// connected (its targets are kept in a file).
class SlowComputerWake final : public SessionComputerWake {
public:
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    // True for whichever computer is asked about, so the session takes the one that connects as a
    // computer being called and waits on connected().
    bool isCalling(InstallationID) const override { return true; }
    asio::awaitable<void> connected(InstallationID) override {
        [[maybe_unused]] auto answered = co_await held_.next(asio::use_awaitable);
    }
    asio::awaitable<void> finish(InstallationID) override { co_return; }
    asio::awaitable<void> reach(std::vector<PeerIPAddress>) override { co_return; }
    asio::awaitable<void> keep(InstallationID, ComputerWakeStatement, std::vector<ComputerLink>) override { co_return; }
    void release() { held_.push(true); }

private:
    AsyncQueue<bool> held_;
};

/// Services whose answer fails: logind gone from the bus, links that cannot be listed.
class FailingConsolePower final : public PowerService {
public:
    AsyncQueue<PowerEvent> events() override { return AsyncQueue<PowerEvent>(); }
    asio::awaitable<ConsoleState> consoleState() override {
        // Posting first makes the coroutine suspend once, so the exception reaches the session
        // when it is resumed from the executor and not within the call that asked.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        throw std::runtime_error("logind is gone");
    }
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind) override { co_return PowerActivityToken(); }
    asio::awaitable<void> endActivity(PowerActivityToken) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

// Only wakeAddresses() fails, and it does so after one trip through the executor. The other
// members answer at once with empty values, so a failure seen in the test can come from nowhere
// else.
class FailingWakeReception final : public WakeReception {
public:
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override {
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        throw std::runtime_error("the links cannot be listed");
    }
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override { co_return std::vector<PeerIPAddress>{}; }
    std::optional<std::uint16_t> openWakeCallPort() override { return std::nullopt; }
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override { return AsyncQueue<std::vector<std::uint8_t>>(); }
};

class DisplaySessionLifecycle : public SessionFixture {
protected:
    // The generation is separate from the connection number here. The reported first frame has to
    // carry the announced generation to count as the picture of that stream.
    void showPicture(std::uint8_t n, std::uint64_t generation) {
        deliver(n, streamAnnouncementMessage(generation));
        arriveVideo(n);
        pictures->report(P::FirstFrameShown{CaptureGeneration(generation), FrameSequenceNumber(0)});
        run();
    }
};

TEST_F(DisplaySessionLifecycle, AdoptingAfterTheEndBeginsANewLifetime) {
    startSession();
    connect(1);
    showPicture(1, 1);
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::disconnect));
    ASSERT_TRUE(session->isDormant());
    EXPECT_EQ(dormantCalls, 1);
    // Ending does not advance the lifetime; the adoption of the next connection does, as the
    // change from 0 to 1 below shows.
    EXPECT_EQ(session->lifetime(), 0);
    transcript();

    connect(2);
    EXPECT_EQ(session->lifetime(), 1);
    EXPECT_FALSE(session->isDormant());
    EXPECT_FALSE(session->mailbox()->retireIfIdle()) << "the mailbox is no longer dormant";
    EXPECT_TRUE(session->state().isConnecting());
    // The second life goes through the whole opening again: the panel is held awake and the
    // surface opened before the greeting is answered.
    EXPECT_THAT(transcript(), ElementsAre("panel awake held", "surface opened", "C2 > displayGreeting"));
}

TEST_F(DisplaySessionLifecycle, AConnectionThatEndsWhileTheSessionWaitsOnOthersEndsAtOnce) {
    // Each value names one place where the session can be suspended on someone else's answer. Per
    // case exactly that one place is held, and the rest answer without delay.
    enum class Waits {
        openingSurface,
        planningPanel,
        holdingPanelAwake,
        settlingOffers,
        tellingLock,
        listingWakeAddresses,
        hearingACalledComputer
    };
    struct Case {
        const char* name;
        Waits waits;
        // Passed on to the board. Only the panel planning case sets it, because there the stage is
        // already serving another session.
        bool otherHasSurface;
    };
    for (const auto& c : {Case{"the stage opening its surface", Waits::openingSurface, false},
                          Case{"the stage planning its panel", Waits::planningPanel, true},
                          Case{"the power activities holding the panel awake", Waits::holdingPanelAwake, false},
                          Case{"the offers settling before the greeting is answered", Waits::settlingOffers, false},
                          Case{"the power service telling whether the screen is locked", Waits::tellingLock, false},
                          Case{"this machine's wake addresses being listed", Waits::listingWakeAddresses, false},
                          Case{"computer wake hearing that the computer it called connected",
                               Waits::hearingACalledComputer, false}}) {
        SCOPED_TRACE(c.name);
        // A new stage and new activities for each case, so neither a hold nor a release left over
        // from the case before can affect this one. Both write to the same lines, which is why the
        // transcript is emptied at the end of the loop.
        stage = std::make_shared<ScriptedStage>(lines);
        environment.surfaces = stage;
        activities = std::make_shared<RecordingPowerActivities>(lines);
        stage->holdsOpenings = c.waits == Waits::openingSurface;
        stage->holdsPlans = c.waits == Waits::planningPanel;
        activities->holdsPanelHolds = c.waits == Waits::holdingPanelAwake;
        // The facts told after the greeting come from ports that may take their time.
        const auto power = std::make_shared<SlowConsolePower>();
        const auto reception = std::make_shared<SlowWakeReception>();
        // Each slow service is put into the environment only for its own case. The others get a
        // null pointer, which also removes the service left there by the previous round.
        environment.power = c.waits == Waits::tellingLock ? power : nullptr;
        environment.wakeReception = c.waits == Waits::listingWakeAddresses ? reception : nullptr;
        const auto wake = std::make_shared<SlowComputerWake>();
        environment.computerWake = c.waits == Waits::hearingACalledComputer ? wake : nullptr;
        session::SharedFeatures features;
        // Wake addresses are listed only for a computer that agreed on the power feature, so this
        // case would never reach its wait without it.
        features.power = c.waits == Waits::listingWakeAddresses;
        // The offers settle when the test says so, as a decoder probe that takes its time.
        const auto settled = std::make_shared<AsyncQueue<bool>>();
        // Cleared first because the environment outlives the round: the cases after settlingOffers
        // would otherwise wait on that case's queue too.
        environment.settleOffers = nullptr;
        if (c.waits == Waits::settlingOffers) {
            environment.settleOffers = [settled]() -> asio::awaitable<void> {
                [[maybe_unused]] auto done = co_await settled->next(asio::use_awaitable);
            };
        }
        board->otherHasSurface = c.otherHasSurface;
        // Reset along with the log, since both are counted per case further down: one call to
        // dormancy and one closing line.
        dormantCalls = 0;
        log->clear();
        startSession();
        connect(1, features);
        ASSERT_EQ(session->connectionCount(), 1U);
        // These three waits begin once the greeting is answered, when the surface is already open.
        // The check for a missing surface therefore holds only for the other four.
        const bool waitsAfterTheGreeting = c.waits == Waits::tellingLock || c.waits == Waits::listingWakeAddresses ||
                                           c.waits == Waits::hearingACalledComputer;
        if (!waitsAfterTheGreeting) {
            ASSERT_FALSE(session->hasSurface()) << "the stage or the power activities have not answered";
        }

        // The computer's end arrives while the stage serves others, or while the desktop keeps
        // the power activities waiting: the session ends the connection now, not once they answer.
        closedByTransport(1, ConnectionClosureCause::endedByPeer());
        // Nothing has been released yet, so these checks prove that the closure was handled during
        // the wait. The session's own count and the mailbox's binding must both drop, as a binding
        // left behind would keep the mailbox from retiring.
        EXPECT_EQ(session->connectionCount(), 0U);
        EXPECT_EQ(session->mailbox()->boundConnections(), 0);
        EXPECT_TRUE(log->contains("connection " + sessionConnection(1).uuidString() + " closed: endedByPeer"));
        EXPECT_FALSE(session->state().isConnecting());

        // Once they answer, the session settles as an ended one and its end is taken once. (The
        // activities are asked again, to let the panel go.) A greeting that was still waiting for
        // the offers is answered no more: its session never had its computer, and waits for one.
        stage->release();
        activities->release();
        activities->release();
        // All the holds are released in every case, including those nobody waits on, so the same
        // steps serve the whole table.
        settled->push(true);
        power->release();
        reception->release();
        wake->release();
        run();
        if (waitsAfterTheGreeting) {
            const auto after = transcript();
            // The lock state is what the session would tell next after these waits. A resumed step
            // that did not look again at whether its connection is still held would send it here.
            EXPECT_EQ(std::ranges::count(after, std::string("C1 > lockState")), 0) << "told a closed connection";
        }
        // Only the offers case ends before the greeting. There the session is not dormant and
        // dormantCalls stays 0; in the other six it is dormant and the count is exactly 1.
        const bool greeted = c.waits != Waits::settlingOffers;
        EXPECT_EQ(session->isDormant(), greeted);
        EXPECT_FALSE(session->hasSurface());
        EXPECT_EQ(dormantCalls, greeted ? 1 : 0);
        EXPECT_EQ(session->connectionCount(), 0U);
        if (!greeted) {
            const auto after = transcript();
            EXPECT_EQ(std::ranges::count(after, std::string("C1 > displayGreeting")), 0) << "answered a closed connection";
        }
        const auto entries = log->entries();
        // Counted over the whole log, so a second closing line written when the held step resumes
        // would make this 2 and fail.
        EXPECT_EQ(std::ranges::count_if(entries,
                                        [](const LogEntry& entry) {
                                            return entry.message.find("closed: endedByPeer") != std::string::npos;
                                        }),
                  1);
        // This round's session is stopped and run to its end before the next round starts another
        // one on the same fixture. The last transcript() drops the lines that stopping wrote.
        session->stop();
        run();
        transcript();
    }
}

TEST_F(DisplaySessionLifecycle, AServiceThatFailsWhileTheSessionWaitsOnItLetsTheSessionGoOn) {
    struct Case {
        const char* name;
        // True makes the console state fail, false the list of wake addresses. The other service
        // is absent in that round.
        bool power;
    };
    for (const auto& c : {Case{"the power service telling whether the screen is locked", true},
                          Case{"this machine's wake addresses being listed", false}}) {
        SCOPED_TRACE(c.name);
        environment.power = c.power ? std::make_shared<FailingConsolePower>() : nullptr;
        environment.wakeReception = c.power ? nullptr : std::make_shared<FailingWakeReception>();
        session::SharedFeatures features;
        // The power feature is agreed only when the wake addresses are to fail, because they are
        // asked for on such connections only.
        features.power = !c.power;
        log->clear();
        startSession();
        connect(1, features);
        EXPECT_TRUE(log->contains("the session goes on without its answer")) << "the failure is not told";

        // The session takes its next inputs: the picture shows, and this machine's lock is told.
        showPicture(1, 1);
        // A live connection proves that the session still takes inputs after the exception; had it
        // ended the session's loop, the announcement and the first frame would have stayed
        // unhandled.
        EXPECT_EQ(session->state().liveConnection(), sessionConnection(1));
        transcript();
        yield(SessionInputs::LockChanged{true});
        run();
        EXPECT_THAT(transcript(), ElementsAre("C1 > lockState"));
        session->stop();
        run();
        transcript();
    }
}

TEST_F(DisplaySessionLifecycle, NewerConnectionSupersedesTheLiveOneWhenItStreams) {
    startSession();
    connect(1);
    showPicture(1, 1);
    connect(2);
    // A second greeting alone displaces nobody: both connections stay adopted, and the older one
    // keeps the picture until the newer one announces a stream.
    EXPECT_TRUE(session->isAdopted(sessionConnection(1)));
    EXPECT_TRUE(session->isAdopted(sessionConnection(2)));
    transcript();

    deliver(2, streamAnnouncementMessage(2));
    // The announcement is enough for the change. The older peer is closed with the reason
    // superseded before any video of connection 2 has arrived.
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
    EXPECT_FALSE(session->isAdopted(sessionConnection(1)));
    EXPECT_EQ(session->state().liveConnection(), sessionConnection(2));
    // The transport's later report of that closure changes nothing.
    closedByTransport(1, ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
    EXPECT_EQ(session->state().liveConnection(), sessionConnection(2));
}

TEST_F(DisplaySessionLifecycle, ReconnectClosesTheLiveConnectionAsALinkChange) {
    startSession();
    // With no connection there is nothing to close, and the request must not be remembered either:
    // connection 1 is adopted normally and closed only by the second request.
    yield(SessionInputs::Reconnect{});
    run();
    connect(1);
    yield(SessionInputs::Reconnect{});
    run();
    EXPECT_EQ(peers[1]->closureCause(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::linkChanged));
}

TEST_F(DisplaySessionLifecycle, ComputerLockIsLoggedAndFollowedOnTheStage) {
    startSession();
    connect(1);
    showPicture(1, 1);
    transcript();
    // One message has four effects, checked below: a log line for the statement, another for the
    // lock screen, the computerLocked phase on the board, and the removal of the picture from the
    // pipeline.
    deliver(1, wire::ComputerLockState{true, false});
    EXPECT_TRUE(log->contains("Computer " + computer.uuidString() + " says its screen is locked on " +
                              sessionConnection(1).uuidString()));
    EXPECT_TRUE(log->contains("the lock screen of Computer " + computer.uuidString() + " is shown"));
    EXPECT_EQ(board->statuses.back().phase, StagePhase::computerLocked());
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 removes its picture"));
}

TEST_F(DisplaySessionLifecycle, ThisMachinesLockIsToldToEveryStatedConnection) {
    startSession();
    connect(1);
    showPicture(1, 1);
    transcript();
    yield(SessionInputs::LockChanged{true});
    yield(SessionInputs::LockChanged{true});
    yield(SessionInputs::LockChanged{false});
    run();
    // Three inputs give two lock states, since the repeated true is not told again. Unlocking also
    // asks the computer for a picture.
    EXPECT_THAT(transcript(), ElementsAre("C1 > lockState", "C1 > lockState", "C1 > pictureRequest"));
}

TEST_F(DisplaySessionLifecycle, StaleTimerFiringsAreDropped) {
    startSession();
    connect(1);
    showPicture(1, 1);
    transcript();
    // A firing with a tag the reducer never armed changes nothing and sends nothing.
    yield(SessionInputs::TimerFired{DisplaySessionTimer::livenessCheck,
                                    EffectTag{EffectID{999}, SessionStateGeneration(0)}});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    // Two seconds bring the liveness check that was really armed to its time. One probe shows that
    // the stale firing neither used it up nor armed a second one.
    advance(TimeSpan::seconds(2L));
    EXPECT_THAT(transcript(), ElementsAre("C1 > timeProbe")) << "the armed check still fires once";
}

TEST_F(DisplaySessionLifecycle, CursorPositionsPlayInSequenceOnTheLiveConnectionOnly) {
    startSession();
    connect(1);
    showPicture(1, 1);
    connect(2);
    transcript();
    // Only the sequence is set. The other fields keep their defaults, which the pipeline records
    // as a hidden cursor.
    const auto position = [](std::uint64_t sequence) {
        wire::CursorPosition cursor;
        cursor.sequence = sequence;
        return cursor;
    };
    deliver(1, position(5));
    deliver(1, position(5));  // repeated
    deliver(1, position(4));  // overtaken
    deliver(2, position(9));  // not the live connection
    deliver(1, position(6));
    // Of the five positions, 5 and 6 are recorded. The second 5 and the 4 are not newer than the
    // last one played, and the 9 came on connection 2. It must not move the sequence either, or
    // the 6 after it would be dropped as overtaken.
    EXPECT_THAT(transcript(), ElementsAre("pipeline 1 records cursor hidden", "pipeline 1 records cursor hidden"));
}

TEST_F(DisplaySessionLifecycle, MessagesOnConnectionsNotAdoptedAreDropped) {
    startSession();
    connect(1);
    transcript();
    // Yielded straight to the session, because connection 5 was never greeted. Both a message and
    // a closure are tried.
    yield(SessionInputs::Message{sessionConnection(5), streamAnnouncementMessage(1), clock->now()});
    yield(SessionInputs::Closed{sessionConnection(5), ConnectionClosureCause::linkLost()});
    run();
    EXPECT_THAT(transcript(), ElementsAre());
    // Connection 1 is still being connected, so the closure of the unknown connection was not
    // taken for its own.
    EXPECT_TRUE(session->state().isConnecting());
}

} // namespace
} // namespace ov::testing::display_session_lifecycle_test
