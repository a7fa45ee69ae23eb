/*
 * Drives a ControlChannel in the display's role over a fake byte channel and checks what comes
 * out: queued events, the closure callback, log lines and written bytes. Delivered data passes the
 * optional record opener and the message reader, and the tests read the result by draining the
 * event queue. The fixture's members are shared by the cases of a test, so a case that needs a
 * fresh connection first replaces the fake channel and then calls make(). Sealed tests play the
 * computer with a second SealedChannel that holds the mirrored keys.
 */
#include "transport/channel/ControlChannel.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

namespace ov::control_channel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;
using wire::ControlMessage;
using wire::TimeProbe;

// A raw control message: the body length in four bytes and the kind in two, both lowest byte
// first, then the body. The length leaves out the six header bytes, so envelope(9, 4) gives 04 00
// 00 00 09 00 and four filler bytes, ten in all. Written by hand, it can carry unknown kinds and
// bodies that do not parse.
Bytes envelope(std::uint16_t kind, std::uint32_t length) {
    Bytes bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8U),
                static_cast<std::uint8_t>(length >> 16U), static_cast<std::uint8_t>(length >> 24U),
                static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8U)};
    bytes.resize(6 + length, '{');
    return bytes;
}

class ControlChannelTest : public ::testing::Test {
protected:
    // Wraps the fake that `channel` points to at this moment, so a replacement must be in place
    // before the call. start() asks for the first receive, which the tests' deliveries then
    // answer. A second call replaces `control` and with it the event queue, but `closes` and `log`
    // carry over.
    void make(std::shared_ptr<SealedChannel> sealing = nullptr) {
        control = ControlChannel::make(channel, wire::ControlChannelReader(wire::WireRole::display, false), sealing,
                                       262'144, clock, log,
                                       [this](const ConnectionClosureCause& cause) { closes.push_back(cause); });
        control->start();
    }
    // Takes the events out of the queue: a second call returns only what arrived since the first,
    // which the viability test relies on.
    std::vector<PeerConnectionEvent> events() { return testing::drain(control->events(), io); }
    // The cause of the last queued event if that is a closure, otherwise nothing. It drains the
    // queue to find out, so a test that also wants the earlier events must call events() instead.
    std::optional<ConnectionClosureCause> closedWith() {
        auto all = events();
        if (all.empty()) {
            return std::nullopt;
        }
        const auto* closed = std::get_if<PeerConnectionEvent::Closed>(&all.back().value);
        return closed ? std::optional(closed->cause) : std::nullopt;
    }

    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<ConnectionClosureCause> closes;
    std::shared_ptr<ControlChannel> control;
};

TEST_F(ControlChannelTest, theEndOfTheConnectionClosesWithItsCause) {
    const ChannelFailure reset{ChannelFailure::Cause::endedByPeer, "reset"};
    const ChannelFailure refused{ChannelFailure::Cause::refused, "refused"};
    const ChannelFailure timedOut{ChannelFailure::Cause::other, "timed out"};
    struct Case {
        const char* name;
        bool denies;
        std::function<void(FakeByteChannel&)> end;
        ConnectionClosureCause expected;
    };
    // The denied rows show the precedence: a denied local network wins even over an end or a
    // failure caused by the peer. Otherwise a failure marked endedByPeer gives that cause whether
    // it comes with a receive or as a state, while refused and timed out become linkLost. A
    // Waiting state that carries a failure closes the channel just as Failed does.
    const std::vector<Case> cases{
        {"orderly end", false, [](FakeByteChannel& c) { c.deliverEnd(); }, ConnectionClosureCause::endedByPeer()},
        {"end, denied", true, [](FakeByteChannel& c) { c.deliverEnd(); }, ConnectionClosureCause::localNetworkDenied()},
        {"reset", false, [&](FakeByteChannel& c) { c.deliverEnd(reset); }, ConnectionClosureCause::endedByPeer()},
        {"failed, refused", false, [&](FakeByteChannel& c) { c.reportState({ChannelState::Failed{refused}}); },
         ConnectionClosureCause::linkLost()},
        {"waiting, other", false, [&](FakeByteChannel& c) { c.reportState({ChannelState::Waiting{timedOut}}); },
         ConnectionClosureCause::linkLost()},
        {"failed by peer", false, [&](FakeByteChannel& c) { c.reportState({ChannelState::Failed{reset}}); },
         ConnectionClosureCause::endedByPeer()},
        {"failed, denied", true, [&](FakeByteChannel& c) { c.reportState({ChannelState::Failed{reset}}); },
         ConnectionClosureCause::localNetworkDenied()},
    };
    for (const auto& c : cases) {
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        channel->denies = c.denies;
        // The list outlives each case; without this the second case would compare two causes with
        // one.
        closes.clear();
        make();
        c.end(*channel);
        EXPECT_EQ(closedWith(), c.expected) << c.name;
        EXPECT_EQ(closes, std::vector{c.expected}) << c.name;
        EXPECT_EQ(channel->cancels, 1) << c.name;
    }
}

TEST_F(ControlChannelTest, messagesOfOneBatchShareTheirArrivalAndEmptyContentOnlyAsksAgain) {
    make();
    // start() asked for the first receive; the empty delivery, which is no end of the stream,
    // leads to the second and queues no event.
    ASSERT_TRUE(channel->deliver({ReceivedBytes{}, false, std::nullopt}));
    EXPECT_EQ(channel->receivesAsked, 2U);
    EXPECT_EQ(channel->pendingReceiveLength(), ControlChannel::idleReadLength);

    Bytes batch = ControlMessage(TimeProbe{1, 10}).encoded();
    const Bytes second = ControlMessage(TimeProbe{2, 20}).encoded();
    batch.insert(batch.end(), second.begin(), second.end());
    clock->set(MonotonicInstant(77));
    // Five bytes stop inside the six-byte header of the first message, so nothing can be complete
    // at 77. The rest arrives at 99 and completes both messages, so both carry 99: what counts is
    // the arrival of the bytes that finish a message, not of its first ones.
    channel->deliverBytes(std::span(batch).first(5));
    clock->set(MonotonicInstant(99));
    channel->deliverBytes(std::span(batch).subspan(5));

    const auto all = events();
    ASSERT_EQ(all.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& received = std::get<PeerConnectionEvent::Received>(all[i].value).message;
        EXPECT_EQ(received.arrival, MonotonicInstant(99));
        EXPECT_EQ(received.message(), ControlMessage(TimeProbe{static_cast<std::uint32_t>(i + 1), (i + 1) * 10}));
    }
}

TEST_F(ControlChannelTest, anIdleChannelReadsSmallAndGrowsOnlyWhileALargeMessageArrives) {
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "plain");
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        make(sealed ? std::make_shared<SealedChannel>(keysOf(1, 2)) : nullptr);
        // keysOf(2, 1) mirrors keysOf(1, 2): what one side seals with, the other opens with. One
        // sealer serves the whole pass, and its records are delivered in the order they were
        // sealed.
        SealedChannel computer(keysOf(2, 1));
        const auto onTheWire = [&](const Bytes& message) {
            if (!sealed) {
                return message;
            }
            FakeByteChannel computerSide(io.get_executor());
            computer.writeCut(message, computerSide, [](std::optional<ChannelFailure>) {});
            return computerSide.sentBytes();
        };
        const Bytes probe = onTheWire(ControlMessage(TimeProbe{1, 10}).encoded());
        const Bytes large = onTheWire(envelope(0x7ff0, 60'000)); // skipped, but read whole

        EXPECT_EQ(channel->pendingReceiveLength(), ControlChannel::idleReadLength);
        channel->deliverBytes(probe);
        EXPECT_EQ(channel->pendingReceiveLength(), ControlChannel::idleReadLength);
        // Once the large message has begun, a receive asks for what it still needs.
        channel->deliverBytes(std::span(large).first(1'000));
        // In the plain pass the message is 60,006 bytes long, so 59,006 are asked for after the
        // first 1,000. In the sealed pass the count is of bytes on the wire, sealing included,
        // hence large.size() and not the body length.
        EXPECT_EQ(channel->pendingReceiveLength(), large.size() - 1'000);
        channel->deliverBytes(std::span(large).subspan(1'000));
        EXPECT_EQ(channel->pendingReceiveLength(), ControlChannel::idleReadLength);
        channel->deliverBytes(onTheWire(ControlMessage(TimeProbe{2, 20}).encoded()));
        EXPECT_EQ(channel->pendingReceiveLength(), ControlChannel::idleReadLength);

        // Small buffers go back to the channel to be read into again; the large one is let go.
        ASSERT_EQ(channel->recycled.size(), 3U);
        // Four buffers were delivered and three came back: the probe, the first 1,000 bytes of the
        // large message and the last probe. The one missing is the remainder of the large message.
        EXPECT_EQ(channel->recycled[0].size(), probe.size());
        EXPECT_EQ(channel->recycled[1].size(), 1'000U);
        const auto all = events();
        ASSERT_EQ(all.size(), 3U);
        EXPECT_TRUE(std::holds_alternative<PeerConnectionEvent::SkippedUnknownMessage>(all[1].value));
        EXPECT_EQ(std::get<PeerConnectionEvent::Received>(all[2].value).message.message(), ControlMessage(TimeProbe{2, 20}));
    }
}

TEST_F(ControlChannelTest, unknownKindsAreSkippedAlwaysAndLoggedForTheFirstSixteen) {
    make();
    Bytes batch;
    for (std::uint16_t i = 0; i < 18; ++i) {
        const Bytes message = envelope(static_cast<std::uint16_t>(60'000 + i), 3);
        batch.insert(batch.end(), message.begin(), message.end());
    }
    // A kind already met still gives an event, the nineteenth after kinds 60000 to 60017, but no
    // further log line.
    const Bytes repeat = envelope(60'000, 1);
    batch.insert(batch.end(), repeat.begin(), repeat.end());
    channel->deliverBytes(batch);

    const auto all = events();
    ASSERT_EQ(all.size(), 19U);
    EXPECT_EQ(std::get<PeerConnectionEvent::SkippedUnknownMessage>(all[17].value),
              (PeerConnectionEvent::SkippedUnknownMessage{60'017, 3}));
    // Sixteen lines name a kind and the seventeenth says that logging stops; kind 60017 and the
    // repeat add nothing. Without the bound, a computer sending ever new kinds would fill the log.
    const auto lines = log->messages(LogCategory::transport);
    ASSERT_EQ(lines.size(), 17U);
    EXPECT_EQ(lines.front(), "Skipped a control message of unknown kind 60000");
    EXPECT_EQ(lines.back(), "Further unknown control message kinds are not logged");
    EXPECT_FALSE(control->isClosed());
}

TEST_F(ControlChannelTest, malformedDataClosesAsAProtocolViolationAndNothingIsReadAfter) {
    make();
    channel->deliverBytes(envelope(9, 4)); // a time probe whose body is not an object
    const auto cause = closedWith();
    ASSERT_TRUE(cause);
    EXPECT_TRUE(std::holds_alternative<ConnectionClosureCause::ProtocolViolation>(cause->value));
    // No new receive was asked for, so whatever the computer sends next stays unread.
    EXPECT_FALSE(channel->hasPendingReceive());
}

TEST_F(ControlChannelTest, onlyTheFirstCloseCountsAndSendsAfterItWriteNothing) {
    make();
    control->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
    control->close(ConnectionClosureCause::linkLost());
    const auto all = events();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0], (PeerConnectionEvent{PeerConnectionEvent::Closed{
                          ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded)}}));
    EXPECT_EQ(closes.size(), 1U);
    EXPECT_TRUE(control->events().isClosed());
    try {
        control->send(ControlMessage(TimeProbe{}));
        // Reached only when send returns, which on a closed channel it must not: it throws, so the
        // caller learns that the message was not sent.
        FAIL();
    } catch (const ControlSendFailure& failure) {
        EXPECT_EQ(failure.which(), ControlSendFailure::Case::connectionClosed);
    }
    EXPECT_TRUE(channel->sentBytes().empty());
    EXPECT_TRUE(log->contains("Control channel closed: closedByThisDisplay(superseded)"));
}

// A message that cannot be written says why, with the encoder's error, writes nothing and leaves the
// channel open: a body over its kind's limit is too large, a value its kind cannot carry is not.
TEST_F(ControlChannelTest, aMessageThatCannotBeWrittenSaysWhyAndLeavesTheChannelOpen) {
    make();
    // 64 samples of 256 letters are 16,384 bytes of text before any framing, more than a body of
    // this kind may hold.
    std::vector<wire::WireKeySample> samples(64, wire::WireKeySample{wire::WireKeyEvent::text(std::string(256, 'a')), {}});
    // The size is filled in, so what the encoder objects to is the image: 1, 2, 3 is not how a PNG
    // begins.
    wire::CursorShape notAPicture;
    notAPicture.image = {1, 2, 3};
    notAPicture.pixelWidth = 1;
    notAPicture.pixelHeight = 1;
    struct Case {
        const char* what;
        ControlMessage message;
        ControlSendFailure::Case expected;
    };
    const Case cases[] = {
        {"a body over its limit", ControlMessage(wire::KeyEvents{samples}), ControlSendFailure::Case::messageTooLarge},
        {"a cursor that is not a PNG", ControlMessage(notAPicture), ControlSendFailure::Case::invalidValue},
    };
    for (const auto& c : cases) {
        try {
            control->send(c.message);
            ADD_FAILURE() << c.what << " was sent";
        } catch (const ControlSendFailure& failure) {
            EXPECT_EQ(failure.which(), c.expected) << c.what;
            EXPECT_TRUE(failure.encodingError()) << c.what;
        }
    }
    EXPECT_TRUE(channel->sentBytes().empty());
    control->send(ControlMessage(TimeProbe{}));
    EXPECT_FALSE(channel->sentBytes().empty()) << "the channel stays open";
}

TEST_F(ControlChannelTest, viabilityIsReportedOnlyWhenItChangesWhileOpen) {
    make();
    // A channel counts as viable from the start, so this report and the repeated false give no
    // event: four reports, two events.
    channel->reportViability(true);
    channel->reportViability(false);
    channel->reportViability(false);
    channel->reportViability(true);
    auto all = events();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0], (PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{false}}));
    EXPECT_EQ(all[1], (PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{true}}));
    // Copied before the close, so that it can be called afterwards whatever the close does to the
    // fake's handlers. It plays a report that was already on its way when the channel closed.
    auto viability = channel->handlers.viability;
    control->close(ConnectionClosureCause::linkLost());
    viability(false);
    all = events();
    ASSERT_EQ(all.size(), 1U);
}

TEST_F(ControlChannelTest, sealedMessagesTravelBothWaysInRecordsSplitAnywhere) {
    auto display = std::make_shared<SealedChannel>(keysOf(1, 2));
    SealedChannel computer(keysOf(2, 1));
    make(display);

    FakeByteChannel computerSide(io.get_executor());
    computer.writeCut(ControlMessage(TimeProbe{5, 50}).encoded(), computerSide, [](std::optional<ChannelFailure>) {});
    computer.writeCut(ControlMessage(TimeProbe{6, 60}).encoded(), computerSide, [](std::optional<ChannelFailure>) {});
    const Bytes stream = computerSide.sentBytes();
    // One byte per delivery puts a split at every position of both records, inside their lengths
    // and their sealed bodies alike.
    for (std::size_t at = 0; at < stream.size(); ++at) {
        channel->deliverBytes(std::span(stream).subspan(at, 1));
    }
    auto all = events();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(std::get<PeerConnectionEvent::Received>(all[1].value).message.message(),
              ControlMessage(TimeProbe{6, 60}));

    bool processed = false;
    control->sendFinal(ControlMessage(TimeProbe{7, 70}), [&](std::optional<ChannelFailure>) { processed = true; });
    channel->settleSends();
    EXPECT_TRUE(processed);
    wire::ControlChannelReader reader(wire::WireRole::computer, false);
    std::vector<ControlMessage> opened;
    computer.opener().withLock([&](RecordOpener& opener) {
        opener.open(channel->sentBytes(), [&](std::span<const std::uint8_t> plaintext) {
            reader.read(plaintext, [&](const wire::ControlChannelEvent& event) {
                // std::get throws when the event is anything but a message, so a skipped kind
                // would fail the test at this point.
                opened.push_back(std::get<wire::ControlChannelEvent::Message>(event.value).message.message);
            });
        });
    });
    EXPECT_EQ(opened, std::vector{ControlMessage(TimeProbe{7, 70})});
}

TEST_F(ControlChannelTest, aSealedStreamThatFailsToOpenOrEndsInsideARecordIsAViolation) {
    struct Case {
        const char* name;
        std::function<void(FakeByteChannel&, const Bytes&)> deliver;
        wire::WireError expected;
    };
    // The over-long row sends only a length: 01 00 10 00, lowest byte first, is 0x00100001 =
    // 1,048,577, one above the limit of 1,048,576. It is refused from these four bytes alone,
    // without waiting for a body.
    const std::vector<Case> cases{
        {"altered", [](FakeByteChannel& c, const Bytes& r) {
             Bytes altered = r;
             altered.back() ^= 1;
             c.deliverBytes(altered);
         },
         wire::WireError::recordRejected()},
        {"cut", [](FakeByteChannel& c, const Bytes& r) {
             // All but the last byte, then the end. With no record begun, an orderly end is
             // endedByPeer; inside a record it means that data is missing, and becomes a
             // violation.
             c.deliverBytes(std::span(r).first(r.size() - 1));
             c.deliverEnd();
         },
         wire::WireError::truncated(20, 0)},
        {"over long", [](FakeByteChannel& c, const Bytes&) { c.deliverBytes(Bytes{0x01, 0x00, 0x10, 0x00}); },
         wire::WireError::recordTooLarge(1'048'577, 1'048'576)},
    };
    for (const auto& c : cases) {
        // Each case closes its connection, so the next needs a new fake, a new control channel and
        // sealing state that has not yet handled a record.
        channel = std::make_shared<FakeByteChannel>(io.get_executor());
        make(std::make_shared<SealedChannel>(keysOf(1, 2)));
        SealedChannel computer(keysOf(2, 1));
        FakeByteChannel computerSide(io.get_executor());
        computer.writeCut(ControlMessage(TimeProbe{5, 50}).encoded(), computerSide, [](std::optional<ChannelFailure>) {});
        c.deliver(*channel, computerSide.sentBytes());
        EXPECT_EQ(closedWith(), ConnectionClosureCause::protocolViolation(c.expected)) << c.name;
    }
    EXPECT_TRUE(log->contains("A sealed control record failed: recordRejected"));
}

} // namespace
} // namespace ov::control_channel_test
