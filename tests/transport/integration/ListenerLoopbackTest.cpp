// The real listener on a loopback address with an automatic port, driven by the test computer.

#include "support/LoopbackListenerFixture.h"

#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/sealing/KeySchedule.h"
#include "ports/frame/FramePath.h"
#include "wire/control/ClockProbes.h"
#include "wire/media/FrameHeader.h"
#include "wire/control/HealthBeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <future>
#include <thread>

namespace ov {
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
    EXPECT_TRUE(log->contains("Answered a control connection this Mac does not admit in its security mode, and closed it"));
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
              ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::superseded));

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
    EXPECT_TRUE(log->contains(fmt::format("Could not listen: portInUse({})", port)));
}

TEST_F(LoopbackListener, UnprovenConnectionsAreCappedWhateverTheirSource) {
    // Connections that stay silent count against no source until their deadline, so only the cap
    // stops a flood of them.
    std::vector<std::unique_ptr<TestComputerConnection>> silent;
    for (std::size_t index = 0; index < TCPConnectionListener::maximumNewcomers; ++index) {
        silent.push_back(connect());
    }
    // The listener accepts in order on one queue: once the cap is reached, the next is closed unread.
    auto overflow = connect(3'000ms);
    EXPECT_TRUE(overflow->waitForEnd());
    // The held ones are still open (each waits out its own deadline).
    auto& first = *silent.front();
    first.sendRaw(wire::ConnectionPreamble{ProtocolVersions::thisBuild(), wire::SessionToken::random(), ChannelKind::control(),
                                           std::nullopt}
                      .encoded());
    EXPECT_FALSE(first.receiveRaw(28).empty());
}

/// Collects the frames of one video stream as the display's picture pipeline would take them.
struct CollectingOutput final : FrameReceiverOutput, FrameBodySink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> body;
    std::size_t finished = 0;
    std::promise<ConnectionClosureCause> closed;

    FrameBodySink* frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override { return this; }
    void write(const wire::FrameBodyChunk& chunk) override {
        const std::lock_guard lock(mutex);
        body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    void frameReceiverDidFinish(FrameReceiver&, const wire::FrameHeader&) override {
        const std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
    }
    void frameReceiverDidAbandon(FrameReceiver&, const wire::FrameHeader&) override {}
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
    EXPECT_EQ(closed.get(), ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded));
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
         ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded)},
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
} // namespace ov
