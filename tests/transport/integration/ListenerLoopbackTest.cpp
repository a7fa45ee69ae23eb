// The real listener on a loopback address with an automatic port, driven by the test computer.

#include "support/IdleConnectionFlood.h"
#include "support/LoopbackListenerFixture.h"

#include "core/concurrency/ManualClock.h"

#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/sealing/KeySchedule.h"
#include "ports/frame/FramePath.h"
#include "wire/control/ClockProbes.h"
#include "wire/media/FrameHeader.h"
#include "wire/control/HealthBeat.h"

#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <future>
#include <thread>

namespace ov::listener_loopback_test {
namespace {

using namespace std::chrono_literals;
using computer::TestComputerConnection;
using wire::ChannelKind;
using wire::ProtocolVersions;

wire::ControlMessage healthBeat(std::uint32_t rate) {
    wire::HealthBeat beat;
    beat.captureRate = rate;
    return wire::ControlMessage(beat);
}

struct LoopbackListener : testing::LoopbackListenerFixture<> {
    std::optional<PeerConnectionEvent> nextEvent(PeerConnection& peer) { return next(peer.events()); }
    /// The cause of the session's end: its last event, once every event before it was taken.
    std::optional<ConnectionClosureCause> closureOf(PeerConnection& peer) {
        std::optional<PeerConnectionEvent> last;
        while (auto event = nextEvent(peer)) {
            last = event;
        }
        if (!last || !std::holds_alternative<PeerConnectionEvent::Closed>(last->value)) {
            return std::nullopt;
        }
        return std::get<PeerConnectionEvent::Closed>(last->value).cause;
    }

    /// Messages go both ways: the computer's arrives as an event, the display's reaches the computer.
    void exchangeMessages(TestComputerConnection& computer, PeerConnection& peer) {
        computer.sendControl(healthBeat(41));
        const auto event = nextEvent(peer);
        ASSERT_TRUE(event);
        const auto* received = std::get_if<PeerConnectionEvent::Received>(&event->value);
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->message.decoded.message, healthBeat(41));

        const wire::ControlMessage probe(wire::TimeProbe{17, 12345});
        peer.send(probe);
        EXPECT_EQ(computer.receiveControl().message, probe);
    }
};

TEST_F(LoopbackListener, APlainComputerIsAdmittedAndExchangesControlMessages) {
    auto computer = connect();
    const auto token = wire::SessionToken::random();
    const auto answer = computer->openPlain(token, ChannelKind::control());
    EXPECT_EQ(answer.sessionToken, token);
    EXPECT_EQ(answer.versions, ProtocolVersions::thisBuild());
    EXPECT_FALSE(answer.security);

    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->sessionToken(), token);
    EXPECT_EQ(peer->securityMode(), ConnectionSecurityMode::plain);
    EXPECT_FALSE(peer->isControlSealed());
    exchangeMessages(*computer, *peer);

    computer.reset();
    std::optional<PeerConnectionEvent> last;
    while (auto event = nextEvent(*peer)) {
        last = event;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<PeerConnectionEvent::Closed>(last->value).cause, ConnectionClosureCause::endedByPeer());
}

TEST_F(LoopbackListener, ASealedComputerChecksTheSignedAnswerAndSealsBothWays) {
    requireEncryption(true);
    auto computer = connect();
    const auto token = wire::SessionToken::random();
    const auto outcome = computer->openSealed(token, true, displayKey);
    ASSERT_TRUE(outcome.session) << "refused";

    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->securityMode(), ConnectionSecurityMode::sealed);
    EXPECT_TRUE(peer->isControlSealed());
    exchangeMessages(*computer, *peer);
    exchangeMessages(*computer, *peer);
}

TEST_F(LoopbackListener, WhileEncryptionIsRequiredAComputerTooOldToSealIsRefusedNotAdmittedInPlain) {
    requireEncryption(true);
    for (const ProtocolVersions versions : {ProtocolVersions{1, 1}, ProtocolVersions{3, 1}}) {
        auto computer = connect();
        const auto answer = computer->openPlain(wire::SessionToken::random(), ChannelKind::control(), versions);
        ASSERT_TRUE(answer.security) << versions.current;
        EXPECT_TRUE(std::holds_alternative<wire::PreambleSecurity::EncryptionRequired>(answer.security->value));
        EXPECT_TRUE(computer->waitForEnd()) << versions.current;
    }
    EXPECT_TRUE(log->contains("Answered a control connection this display does not admit in its security mode, and closed it"));
    EXPECT_EQ(listener->sessions()->count(), 0U);
}

TEST_F(LoopbackListener, ASecondControlConnectionReplacesAPlainSessionButNotASealedOne) {
    const auto token = wire::SessionToken::random();
    auto first = connect();
    first->openPlain(token, ChannelKind::control());
    const auto firstPeer = nextAccepted();
    auto second = connect();
    second->openPlain(token, ChannelKind::control());
    const auto secondPeer = nextAccepted();
    ASSERT_TRUE(firstPeer && secondPeer);
    EXPECT_TRUE(first->waitForEnd());
    std::optional<PeerConnectionEvent> last;
    while (auto event = nextEvent(*firstPeer)) {
        last = event;
    }
    EXPECT_EQ(std::get<PeerConnectionEvent::Closed>(last->value).cause,
              ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));

    requireEncryption(false);
    const auto sealedToken = wire::SessionToken::random();
    auto sealed = connect();
    ASSERT_TRUE(sealed->openSealed(sealedToken, false).session);
    const auto sealedPeer = nextAccepted();
    auto intruder = connect();
    // No answer is sent: the connection just ends.
    EXPECT_THROW((void)intruder->openSealed(sealedToken, false), TestComputerConnection::Failure);
    EXPECT_TRUE(log->contains("Closed a control connection that carried the token of a live sealed session"));
    exchangeMessages(*sealed, *sealedPeer);
}

TEST_F(LoopbackListener, SilentConnectionsAreClosedAtTheProofDeadlineAndThreeRefuseTheirSourceForOneSecondThenTwo) {
    // Only an ending at the proof deadline counts against a source, so the refusal after three
    // silent connections shows that the deadline, not anything else, closed them.
    std::vector<std::unique_ptr<TestComputerConnection>> silent;
    for (int index = 0; index < 3; ++index) {
        silent.push_back(connect(10'000ms));
    }
    for (auto& computer : silent) {
        EXPECT_TRUE(computer->waitForEnd());
    }
    EXPECT_TRUE(log->contains("Refusing connections from one source for 1000.0 ms: they keep failing to prove themselves"));
    EXPECT_FALSE(log->contains("Refusing connections from one source for 2000.0 ms: they keep failing to prove themselves"));

    std::this_thread::sleep_for(1100ms);
    auto fourth = connect(10'000ms);
    EXPECT_TRUE(fourth->waitForEnd());
    EXPECT_TRUE(log->contains("Refusing connections from one source for 2000.0 ms: they keep failing to prove themselves"));
}

TEST_F(LoopbackListener, ASourceThatKeepsFailingIsRefusedForOneSecondThenTwo) {
    const std::vector<std::uint8_t> garbage(28, 0x55);
    const auto failOnce = [&] {
        auto computer = connect();
        computer->sendRaw(garbage);
        EXPECT_TRUE(computer->waitForEnd());
    };
    failOnce();
    failOnce();
    failOnce(); // the third failure refuses the source for 1 s
    EXPECT_TRUE(log->contains("Refusing connections from one source for 1000.0 ms: they keep failing to prove themselves"));
    {
        // Refused at once: the listener reads nothing, not even a valid preamble.
        auto refused = connect();
        refused->sendRaw(wire::ConnectionPreamble{ProtocolVersions::thisBuild(), wire::SessionToken::random(),
                                                  ChannelKind::control(), std::nullopt}
                             .encoded());
        EXPECT_TRUE(refused->waitForEnd());
    }
    std::this_thread::sleep_for(1100ms);
    failOnce(); // the fourth: 2 s
    EXPECT_TRUE(log->contains("Refusing connections from one source for 2000.0 ms: they keep failing to prove themselves"));

    // A health check forgets every refusal: the source is heard again at once.
    run(listener->checkHealth());
    auto again = connect();
    EXPECT_FALSE(again->openPlain(wire::SessionToken::random(), ChannelKind::control()).security);
}

TEST_F(LoopbackListener, AStoppedListenerTakesNoConnectionsAndClosesThoseBeingVetted) {
    auto waiting = connect();
    std::this_thread::sleep_for(50ms); // let the listener take it before it stops
    run(listener->stop());
    EXPECT_TRUE(waiting->waitForEnd());
    EXPECT_THROW(connect(), TestComputerConnection::Failure);
    // Started again, it binds the port it had.
    EXPECT_EQ(run(listener->start(ListeningPortChoice::automatic())).number(), port);
    auto later = connect();
    EXPECT_FALSE(later->openPlain(wire::SessionToken::random(), ChannelKind::control()).security);
}

TEST_F(LoopbackListener, AFixedPortAlreadyInUseFailsTheStartWithPortInUse) {
    const auto taken = ListeningPort::fromNumber(port);
    ASSERT_TRUE(taken);
    TCPConnectionListener::Options options;
    options.bindAddress = asio::ip::make_address("127.0.0.1");
    auto second = TCPConnectionListener::make(runtime.executor(), clock, log, options);
    try {
        run(second->start(ListeningPortChoice::fixed(*taken)));
        FAIL() << "started on a taken port";
    } catch (const ListenerFailure& failure) {
        EXPECT_EQ(failure, ListenerFailure::portInUse(*taken));
    }
    EXPECT_TRUE(log->contains(fmt::format("Could not listen: port {} is taken by another program (POSIX 98: ", port)));
}

TEST_F(LoopbackListener, AStartThatFailsAsTheLastOneDidIsCountedAndTheCountSaidWhenTheFailureChangesOrEnds) {
    // The display tries its fixed port again every second while another program holds it.
    const auto taken = ListeningPort::fromNumber(port);
    ASSERT_TRUE(taken);
    auto clock = std::make_shared<ManualClock>();
    auto lines = std::make_shared<RecordingLogSink>();
    TCPConnectionListener::Options options;
    options.bindAddress = asio::ip::make_address("127.0.0.1");
    auto second = TCPConnectionListener::make(runtime.executor(), clock, lines, options);
    const auto startFails = [&] {
        clock->advance(TimeSpan::seconds(1));
        EXPECT_THROW(run(second->start(ListeningPortChoice::fixed(*taken))), ListenerFailure);
    };
    const std::string said = fmt::format("Could not listen: port {} is taken by another program (POSIX 98: ", port);
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (const auto& line : lines->messages(LogCategory::transport)) {
            found += line.find(text) != std::string::npos ? 1 : 0;
        }
        return found;
    };
    for (int attempt = 0; attempt < 19; ++attempt) {
        startFails();
    }
    EXPECT_EQ(count(said), 1U);
    EXPECT_EQ(count("more times"), 0U);

    // Ten minutes on, the count and the failure are said again.
    clock->advance(TimeSpan::minutes(std::int64_t{10}));
    startFails();
    EXPECT_EQ(count("Could not listen 18 more times for the same reason"), 1U);
    EXPECT_EQ(count(said), 2U);
    startFails();
    startFails();

    // The port is freed: the count comes before the listener says where it listens.
    run(listener->stop());
    EXPECT_EQ(run(second->start(ListeningPortChoice::fixed(*taken))).number(), port);
    const auto messages = lines->messages(LogCategory::transport);
    ASSERT_GE(messages.size(), 2U);
    EXPECT_EQ(messages[messages.size() - 2], "Could not listen 2 more times for the same reason");
    EXPECT_EQ(messages.back(), fmt::format("Listening on port {}", port));
    for (const auto& line : messages) {
        EXPECT_EQ(line.find("portInUse"), std::string::npos) << line;
    }
    run(second->stop());
}

/// Whether the display has closed `socket` (its end of stream or a reset is waiting); never blocks.
bool isClosedByDisplay(asio::ip::tcp::socket& socket) {
    socket.non_blocking(true);
    std::array<std::uint8_t, 1> byte{};
    std::error_code error;
    const std::size_t read = socket.read_some(asio::buffer(byte), error);
    return read == 0 && error && error != asio::error::would_block;
}

TEST_F(LoopbackListener, AFloodOfIdleConnectionsFromManySourcesLeavesARealComputerItsRoom) {
    constexpr std::size_t room = UnprovenConnectionTable::Limits::standardTotal;
    constexpr std::size_t share = UnprovenConnectionTable::Limits::standardPerSource;
    const std::size_t descriptorsBefore = testing::openDescriptors();
    // Twice the room, every source holding its whole share, each closed connection opened again
    // 20 ms later: the room stays full and the flood displaces its own connections without end.
    testing::IdleConnectionFlood flood({port, testing::loopbackSources(2, static_cast<int>(2 * room / share)), share, 20ms});
    ASSERT_TRUE(eventually([&] { return listener->unprovenCount() == room && flood.closedByDisplay() >= room; }));

    // The computer connects from 127.0.0.1, a source of its own, and must be answered at once.
    const auto started = std::chrono::steady_clock::now();
    auto computer = connect(2'000ms);
    const auto token = wire::SessionToken::random();
    EXPECT_EQ(computer->openPlain(token, ChannelKind::control()).sessionToken, token);
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->sessionToken(), token);
    exchangeMessages(*computer, *peer);

    // The flood goes on, but the display never holds more of it than the room, nor more memory.
    const std::size_t heapBefore = testing::heapInUse();
    const std::size_t closedBefore = flood.closedByDisplay();
    std::size_t mostUnproven = 0;
    std::size_t mostDescriptors = 0;
    for (int sample = 0; sample < 50; ++sample) {
        mostUnproven = std::max(mostUnproven, listener->unprovenCount());
        mostDescriptors = std::max(mostDescriptors, testing::openDescriptors() - descriptorsBefore);
        std::this_thread::sleep_for(10ms);
    }
    const auto grown = static_cast<std::int64_t>(testing::heapInUse()) - static_cast<std::int64_t>(heapBefore);
    std::cout << "admitted after " << waited.count() << " us amid a flood of " << flood.connectionCount()
              << " idle connections; " << flood.closedByDisplay() << " of them closed by the display in all, "
              << flood.closedByDisplay() - closedBefore << " in the last 0.5 s; heap grew by " << grown
              << " bytes meanwhile; at most " << mostDescriptors << " descriptors open for the flood and the session\n";
    EXPECT_GT(flood.closedByDisplay(), closedBefore);
    EXPECT_LE(mostUnproven, room);
    EXPECT_LT(grown, 1 << 20);
    // Both ends of what the display holds, and the flood's own: nothing grows with the connections
    // made. The display holds its room, and at most one turn of connections it is still judging
    // (those it will not keep are closed as the turn ends).
    EXPECT_LE(mostDescriptors, flood.connectionCount() + room + TCPConnectionListener::acceptsPerTurn + 32);
}

TEST_F(LoopbackListener, ASourceHoldsOnlyItsShareOfUnprovenConnectionsEvenAfterProvingOne) {
    constexpr std::size_t share = UnprovenConnectionTable::Limits::standardPerSource;
    // The source proves one connection first, so the back-off trusts it for a while; that gives it
    // no more room for silent ones.
    auto computer = connect();
    computer->openPlain(wire::SessionToken::random(), ChannelKind::control());
    ASSERT_TRUE(nextAccepted());

    asio::io_context io;
    std::vector<asio::ip::tcp::socket> idle;
    constexpr std::size_t extra = 4;
    for (std::size_t index = 0; index < share + extra; ++index) {
        idle.emplace_back(io).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    ASSERT_TRUE(eventually([&] { return listener->unprovenCount() == share; }));
    // Those beyond its share are closed at the door; the ones it holds wait for their deadline.
    EXPECT_TRUE(eventually([&] {
        return std::all_of(idle.begin() + share, idle.end(), [](auto& socket) { return isClosedByDisplay(socket); });
    }));
    for (std::size_t index = 0; index < share; ++index) {
        EXPECT_FALSE(isClosedByDisplay(idle[index])) << index;
    }
    // Another source is untouched by that source's share, and the source itself enters no further
    // connection while its share waits, whatever that one would send.
    asio::ip::tcp::socket other(io);
    other.open(asio::ip::tcp::v4());
    other.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.2"), 0));
    other.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    EXPECT_TRUE(eventually([&] { return listener->unprovenCount() == share + 1; }));
    auto again = connect(2'000ms);
    EXPECT_THROW((void)again->openPlain(wire::SessionToken::random(), ChannelKind::control()),
                 TestComputerConnection::Failure);
    EXPECT_FALSE(isClosedByDisplay(other));
}

/// A plain control connection made straight on a socket, from the loopback address `from`, the
/// least a computer needs to keep a session: true when the display answered its preamble.
bool openIdleSession(asio::ip::tcp::socket& socket, std::uint16_t port, const char* from = "127.0.0.1") {
    socket.open(asio::ip::tcp::v4());
    socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    const auto preamble = wire::ConnectionPreamble{ProtocolVersions::thisBuild(), wire::SessionToken::random(),
                                                   ChannelKind::control(), std::nullopt}
                              .encoded();
    asio::write(socket, asio::buffer(preamble));
    std::array<std::uint8_t, wire::ConnectionPreamble::encodedLength> answer{};
    std::error_code error;
    asio::read(socket, asio::buffer(answer), error);
    return !error;
}

TEST_F(LoopbackListener, SessionsBeyondTheBoundAreRefusedIdleOnesHoldLittleAndAFreedSlotTakesTheNextComputer) {
    constexpr std::size_t bound = 8;
    TCPConnectionListener::Options options;
    options.maximumSessions = bound;
    listen(std::move(options));

    asio::io_context io;
    std::vector<asio::ip::tcp::socket> idle;
    std::vector<std::shared_ptr<DisplayPeerConnection>> peers;
    const std::size_t heapBefore = testing::heapInUse();
    for (std::size_t index = 0; index < bound; ++index) {
        ASSERT_TRUE(openIdleSession(idle.emplace_back(io), port)) << index;
        peers.push_back(nextAccepted()); // held as the session registry holds them, greeted
        ASSERT_TRUE(peers.back());
        peers.back()->markGreeted(nullptr);
    }
    std::this_thread::sleep_for(50ms); // every control channel waits for its first bytes
    const auto perSession = (static_cast<std::int64_t>(testing::heapInUse()) - static_cast<std::int64_t>(heapBefore)) /
                            static_cast<std::int64_t>(bound);
    std::cout << "an idle plain session holds " << perSession << " bytes of heap, both ends of its connection together\n";
    EXPECT_LT(perSession, 32 * 1024);

    // Many more than the bound, and every one of them refused.
    for (std::size_t index = 0; index < 4 * bound; ++index) {
        asio::ip::tcp::socket refused(io);
        EXPECT_FALSE(openIdleSession(refused, port)) << index;
    }
    EXPECT_EQ(listener->sessions()->count(), bound);
    EXPECT_TRUE(log->contains("Refused a control connection: this display already serves 8 sessions, its most"));

    // One computer leaves, and the next one takes its slot.
    idle.front().close();
    EXPECT_EQ(closureOf(*peers.front()), ConnectionClosureCause::endedByPeer());
    auto computer = connect(2'000ms);
    const auto token = wire::SessionToken::random();
    EXPECT_FALSE(computer->openPlain(token, ChannelKind::control()).security);
    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->sessionToken(), token);
    exchangeMessages(*computer, *peer);
}

TEST_F(LoopbackListener, AHostThatProvesConnectionsButNeverGreetsHoldsOnlyItsShareAndGivesWayToAComputer) {
    constexpr std::size_t bound = 12;
    TCPConnectionListener::Options options;
    options.maximumSessions = bound;
    listen(std::move(options));
    const std::size_t share = listener->sessions()->ungreetedPerSource();
    ASSERT_LT(share, bound);

    // 127.0.0.2 opens sessions with a valid preamble and never greets on them: it keeps its share
    // at most, its oldest closed as silent to make room for its newest.
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> hostile;
    std::vector<std::shared_ptr<DisplayPeerConnection>> hostilePeers;
    for (std::size_t index = 0; index < 3 * bound; ++index) {
        ASSERT_TRUE(openIdleSession(hostile.emplace_back(io), port, "127.0.0.2")) << index;
        hostilePeers.push_back(nextAccepted());
        ASSERT_TRUE(hostilePeers.back());
    }
    EXPECT_EQ(listener->sessions()->count(), share);
    EXPECT_EQ(closureOf(*hostilePeers.front()), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent));
    EXPECT_TRUE(log->contains("Closing control connections whose computer has not greeted: 127.0.0.2 opens more than"));

    // Computers from other hosts greet (as the registry marks them) and fill the rest of the table.
    std::vector<asio::ip::tcp::socket> computers;
    const std::array<const char*, 4> hosts{"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
    for (std::size_t index = 0; index + share < bound; ++index) {
        ASSERT_TRUE(openIdleSession(computers.emplace_back(io), port, hosts[index % hosts.size()])) << index;
        const auto peer = nextAccepted();
        ASSERT_TRUE(peer);
        peer->markGreeted(nullptr);
    }
    // Full: a newcomer still gets in, in the place of the hostile host's oldest, and so on while the
    // host holds any; then the table is full of greeted computers and the next one is refused.
    for (std::size_t index = 0; index < share; ++index) {
        ASSERT_TRUE(openIdleSession(computers.emplace_back(io), port, "127.0.0.7")) << index;
        const auto peer = nextAccepted();
        ASSERT_TRUE(peer);
        peer->markGreeted(nullptr);
    }
    EXPECT_TRUE(log->contains("to make room: this display serves 12 sessions, and 127.0.0.2 holds the most of them"));
    EXPECT_EQ(listener->sessions()->count(), bound);
    for (auto& socket : computers) {
        EXPECT_FALSE(isClosedByDisplay(socket));
    }
    asio::ip::tcp::socket refused(io);
    EXPECT_FALSE(openIdleSession(refused, port, "127.0.0.8"));
    EXPECT_TRUE(log->contains("Refused a control connection: this display already serves 12 sessions, its most"));
}

/// Collects the frames of one video stream as the display's picture pipeline would take them.
struct CollectingOutput final : FrameReceiverOutput, FrameBodySink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> body;
    std::size_t finished = 0;
    std::promise<ConnectionClosureCause> closed;

    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override {
        return unownedSink(this);
    }
    void write(const wire::FrameBodyChunk& chunk) override {
        const std::lock_guard lock(mutex);
        body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader&, FrameEnd end) override {
        if (end != FrameEnd::complete) {
            return;
        }
        const std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) override { closed.set_value(cause); }

    /// The bodies of the first `count` frames, once they are finished.
    std::optional<std::vector<std::uint8_t>> bodiesOf(std::size_t count) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 10s, [&] { return finished >= count; })) {
            return std::nullopt;
        }
        return body;
    }
};

/// A speed-test frame: the simplest frame with a body, here 1,000 bytes counting up from `first`.
std::vector<std::uint8_t> speedTestFrame(std::vector<std::uint8_t>& payload, std::uint8_t first = 0, std::uint64_t sequence = 1) {
    wire::FrameHeader header;
    header.content = wire::FrameContent{wire::SpeedTestPayload{7, 1000}};
    header.sequence = sequence;
    payload.resize(1000);
    for (std::size_t index = 0; index < payload.size(); ++index) {
        payload[index] = static_cast<std::uint8_t>(first + index);
    }
    std::vector<std::uint8_t> message(header.messagePrefixByteCount());
    header.writeMessagePrefix(message);
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

TEST_F(LoopbackListener, AJoinedVideoStreamOfASealedSessionCarriesSealedFramesToItsSession) {
    requireEncryption(true);
    const auto token = wire::SessionToken::random();
    auto control = connect();
    const auto outcome = control->openSealed(token, true, displayKey);
    ASSERT_TRUE(outcome.session);
    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);

    // A plain stream of a session that seals its data finds no session.
    auto plainStream = connect();
    plainStream->sendRaw(wire::ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::video(0), std::nullopt}.encoded());
    EXPECT_TRUE(plainStream->waitForEnd());
    EXPECT_TRUE(log->contains("Closed video stream 0: no live session has its token and its security mode"));

    auto stream = connect();
    stream->join(token, ChannelKind::video(0), outcome.session->secret);
    auto receiver = run([&]() -> asio::awaitable<std::optional<std::shared_ptr<FrameReceiver>>> {
        co_return co_await peer->incomingVideoStreams().next(asio::use_awaitable);
    }());
    ASSERT_TRUE(receiver && *receiver);
    EXPECT_EQ((*receiver)->streamIndex(), 0);
    auto output = std::make_shared<CollectingOutput>();
    auto closed = output->closed.get_future();
    (*receiver)->attach(output);

    std::vector<std::uint8_t> payload;
    stream->sendFramed(speedTestFrame(payload));
    EXPECT_EQ(output->bodiesOf(1), payload);

    // Ending the session closes its video stream with the same cause.
    peer->close(ConnectionCloseReason::sessionEnded);
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(closed.get(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(stream->waitForEnd());
}

TEST_F(LoopbackListener, ASealedSessionReplacesItsKeysAtTheUsageLimitsInStepAndGoesOn) {
    struct Case {
        const char* name;
        KeyUpdateLimits limits;
    };
    const Case cases[] = {
        {"every third record", KeyUpdateLimits{1'000'000'000, 3}},
        {"every 64 plaintext bytes", KeyUpdateLimits{64, 1'000'000'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listen(c.limits);
        requireEncryption(true);
        const auto token = wire::SessionToken::random();
        auto control = connect();
        control->setKeyUpdateLimits(c.limits);
        const auto outcome = control->openSealed(token, true, displayKey);
        ASSERT_TRUE(outcome.session);
        const auto peer = nextAccepted();
        ASSERT_TRUE(peer);
        // Eight records each way pass either limit more than once; every message still opens, so
        // the display replaced both of its keys at the same records as the computer.
        for (int round = 0; round < 8; ++round) {
            exchangeMessages(*control, *peer);
        }
        EXPECT_NE(control->sealer()->state().key, outcome.session->controlKeys.sending);
        EXPECT_NE(control->opener()->state().key, outcome.session->controlKeys.receiving);

        // A joined stream counts its own records from its proof on, and goes on past the limit too.
        auto stream = connect();
        stream->setKeyUpdateLimits(c.limits);
        stream->join(token, ChannelKind::video(0), outcome.session->secret);
        auto receiver = run([&]() -> asio::awaitable<std::optional<std::shared_ptr<FrameReceiver>>> {
            co_return co_await peer->incomingVideoStreams().next(asio::use_awaitable);
        }());
        ASSERT_TRUE(receiver && *receiver);
        auto output = std::make_shared<CollectingOutput>();
        (*receiver)->attach(output);
        std::vector<std::uint8_t> expected;
        constexpr std::size_t frames = 6;
        for (std::size_t index = 0; index < frames; ++index) {
            std::vector<std::uint8_t> payload;
            stream->sendFramed(speedTestFrame(payload, static_cast<std::uint8_t>(index * 3), index + 1));
            expected.insert(expected.end(), payload.begin(), payload.end());
        }
        EXPECT_EQ(output->bodiesOf(frames), expected);
        EXPECT_LT(stream->sealer()->state().records, frames + 1); // the count began again with a new key

        peer->close(ConnectionCloseReason::sessionEnded);
        EXPECT_TRUE(control->waitForEnd());
    }
}

TEST_F(LoopbackListener, HowASessionEndsReachesItsEventsAsItsCause) {
    requireEncryption(false);
    using Computer = std::unique_ptr<TestComputerConnection>;
    struct Case {
        const char* name;
        std::function<void(Computer&, DisplayPeerConnection&)> end;
        ConnectionClosureCause expected;
    };
    const Case cases[] = {
        {"the computer hangs up", [](Computer& computer, DisplayPeerConnection&) { computer.reset(); },
         ConnectionClosureCause::endedByPeer()},
        {"this Mac ends the session", [](Computer&, DisplayPeerConnection& peer) { peer.close(ConnectionCloseReason::sessionEnded); },
         ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)},
        {"a record that does not authenticate",
         [](Computer& computer, DisplayPeerConnection&) { computer->sendRaw(std::vector<std::uint8_t>(20, 0)); },
         ConnectionClosureCause::protocolViolation(wire::WireError::recordRejected())},
        // No body follows: the header alone ends the session.
        {"a header announcing 1,048,577 bytes",
         [](Computer& computer, DisplayPeerConnection&) { computer->sendRaw(std::vector<std::uint8_t>{0x01, 0x00, 0x10, 0x00}); },
         ConnectionClosureCause::protocolViolation(wire::WireError::recordTooLarge(1'048'577, 1'048'576))},
        {"a hang-up inside a record",
         [](Computer& computer, DisplayPeerConnection&) {
             computer->sendRaw(std::vector<std::uint8_t>{0x05, 0x00});
             computer.reset();
         },
         ConnectionClosureCause::protocolViolation(wire::WireError::truncated(20, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto computer = connect();
        ASSERT_TRUE(computer->openSealed(wire::SessionToken::random(), true, displayKey).session);
        const auto peer = nextAccepted();
        ASSERT_TRUE(peer);
        exchangeMessages(*computer, *peer);
        c.end(computer, *peer);
        EXPECT_EQ(closureOf(*peer), c.expected);
        if (computer) {
            EXPECT_TRUE(computer->waitForEnd());
        }
    }
}

} // namespace
} // namespace ov::listener_loopback_test
