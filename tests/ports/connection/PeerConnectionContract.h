/*
 * Checks that a connection reports its life as one ordered event stream ending in a single close,
 * and that a send it cannot accept throws with a reason. Each test acts through the harness, then
 * drains the events or steps the executor to see which callbacks ran. Tests that need several ends
 * build a new connection for each, because a closed one gives no further events.
 */
#pragma once

// The promises of every `PeerConnection`, as a typed test suite. An implementation instantiates it
// with a harness that builds one open connection and plays the peer's side:
//
//   struct Harness {
//       StepExecutor steps;                    // runs the connection's queue and the test's waits
//       PeerConnection& connection();
//       void deliverMessage();                  // one control message of a known kind arrives
//       void deliverUnknown(std::uint16_t kind, std::uint32_t length);
//       void reportViability(bool isViable);   // the path became unusable or usable again
//       void endCleanly();                      // the peer closes its side in an orderly way
//       void endDeniedWithFailure();            // the path denies local network and the channel fails
//       void resetByPeer();                     // the peer resets the connection
//   };
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyAdapter, PeerConnectionContract, ::testing::Types<MyHarness>);

#include "ports/connection/PeerConnection.h"
#include "ports/support/Drain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::testing {

template <class Harness>
class PeerConnectionContract : public ::testing::Test {
protected:
    Harness harness;

    // Returns even while the stream is still open; `finished` in the result tells an ended stream
    // from one that merely has nothing more ready.
    Drained<PeerConnectionEvent> events() { return drainReady(harness.connection().events(), harness.steps); }

    static bool isClosed(const PeerConnectionEvent& event, const ConnectionClosureCause& cause) {
        // Compares the whole event, so the cause and its reason must match, not just the fact that
        // it is a `Closed`.
        return event == PeerConnectionEvent{PeerConnectionEvent::Closed{cause}};
    }

    static wire::ControlMessage smallMessage() { return wire::HealthBeat{}; }

    /// 64 typed texts of 256 bytes each: more than the kind's 16,384-byte body limit.
    static wire::ControlMessage oversizedMessage() {
        // The texts alone come to 64 × 256 = 16,384 bytes, which only equals the limit; what the
        // encoding adds around them takes the body over it. Fewer or shorter samples could fit,
        // and the tests that expect a refusal would fail.
        std::vector<wire::WireKeySample> samples(64, wire::WireKeySample{wire::WireKeyEvent::text(std::string(256, 'a')), {}});
        return wire::KeyEvents{std::move(samples)};
    }

    // Turns a thrown `ControlSendFailure` into a value that can be compared, with `nullopt`
    // meaning that the send did not throw. Another exception type passes through and fails the
    // test.
    static std::optional<ControlSendFailure::Case> sendFailure(auto&& send) {
        try {
            send();
        } catch (const ControlSendFailure& failure) {
            return failure.which();
        }
        return std::nullopt;
    }
};

TYPED_TEST_SUITE_P(PeerConnectionContract);

TYPED_TEST_P(PeerConnectionContract, ClosingTwiceYieldsOneClosedEventLast) {
    // Delivered before the close but not read until after it, so the test also shows that closing
    // does not discard events already queued.
    this->harness.deliverMessage();
    this->harness.connection().close(ConnectionCloseReason::peerSilent);
    // A different reason from the first close, so the check on the cause below proves that the
    // first one wins.
    this->harness.connection().close(ConnectionCloseReason::sessionEnded);
    this->harness.endCleanly();
    const auto drained = this->events();
    ASSERT_EQ(drained.values.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<PeerConnectionEvent::Received>(drained.values[0].value));
    EXPECT_TRUE(this->isClosed(drained.values[1], ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent)));
    EXPECT_TRUE(drained.finished);
}

TYPED_TEST_P(PeerConnectionContract, UnknownKindIsSkippedAndTheNextMessageArrives) {
    // The kind and length must come back in the event just as given, and skipping must leave the
    // stream open for the message that follows.
    this->harness.deliverUnknown(0x7FF0, 12);
    this->harness.deliverMessage();
    const auto drained = this->events();
    ASSERT_EQ(drained.values.size(), 2U);
    EXPECT_EQ(drained.values[0], (PeerConnectionEvent{PeerConnectionEvent::SkippedUnknownMessage{0x7FF0, 12}}));
    EXPECT_TRUE(std::holds_alternative<PeerConnectionEvent::Received>(drained.values[1].value));
    EXPECT_FALSE(drained.finished);
}

TYPED_TEST_P(PeerConnectionContract, ViabilityIsReportedOnChangeOnlyAndNeverAfterTheEnd) {
    this->harness.reportViability(true); // a connection starts viable
    this->harness.reportViability(false);
    this->harness.reportViability(false);
    this->harness.reportViability(true);
    this->harness.connection().close(ConnectionCloseReason::sessionEnded);
    this->harness.reportViability(false);
    const auto drained = this->events();
    // Five reports and one close give three events: the first `true` repeats the starting state,
    // the second `false` repeats the one before it, and the last `false` comes after the close.
    ASSERT_EQ(drained.values.size(), 3U);
    EXPECT_EQ(drained.values[0], (PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{false}}));
    EXPECT_EQ(drained.values[1], (PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{true}}));
    EXPECT_TRUE(std::holds_alternative<PeerConnectionEvent::Closed>(drained.values[2].value));
}

TYPED_TEST_P(PeerConnectionContract, ChannelEndsGiveTheirCauses) {
    using Harness = TypeParam;
    struct Case {
        // A pointer to a harness member lets one loop body play each kind of end.
        void (Harness::*end)();
        ConnectionClosureCause cause;
    };
    const Case cases[] = {
        {&Harness::endCleanly, ConnectionClosureCause::endedByPeer()},
        {&Harness::resetByPeer, ConnectionClosureCause::endedByPeer()},
        {&Harness::endDeniedWithFailure, ConnectionClosureCause::localNetworkDenied()},
    };
    for (const auto& c : cases) {
        // Hides the fixture's harness with a new one for each row, so every row starts from an
        // open connection.
        Harness harness;
        (harness.*c.end)();
        const auto drained = drainReady(harness.connection().events(), harness.steps);
        // Exactly one event is expected: a channel's end must not also report something like a
        // viability change.
        ASSERT_EQ(drained.values.size(), 1U);
        EXPECT_TRUE(this->isClosed(drained.values[0], c.cause)) << c.cause.description();
        EXPECT_TRUE(drained.finished);
    }
}

TYPED_TEST_P(PeerConnectionContract, ProcessedRunsOnceOnTheChannelQueueAfterAFinalSend) {
    auto& connection = this->harness.connection();
    int processed = 0;
    connection.send(this->smallMessage());
    // Captures a local by reference, so the queue has to run the callback before the test returns.
    // The count is checked before and after `runReady()` to show that it was queued, then run.
    connection.sendFinal(this->smallMessage(), [&processed](std::optional<ChannelFailure> failure) {
        EXPECT_FALSE(failure);
        ++processed;
    });
    EXPECT_EQ(processed, 0) << "ran inline in the caller";
    this->harness.steps.runReady();
    EXPECT_EQ(processed, 1);
    connection.close(ConnectionCloseReason::sessionEnded);
    // Steps again after the close, which must not report the finished send a second time.
    this->harness.steps.runReady();
    EXPECT_EQ(processed, 1);
}

// Goes through three reasons for a refusal: too large, an invalid value, and a closed connection.
// The first two must leave the connection usable, which a small send after them confirms. When
// `sendFinal` throws, its callback does not follow, so the exception is the caller's one notice of
// the failure.
TYPED_TEST_P(PeerConnectionContract, SendsThatThrowNeverRunProcessedAndSayWhy) {
    auto& connection = this->harness.connection();
    int processed = 0;
    const auto countProcessed = [&processed](std::optional<ChannelFailure>) { ++processed; };

    EXPECT_EQ(this->sendFailure([&] { connection.send(this->oversizedMessage()); }), ControlSendFailure::Case::messageTooLarge);
    EXPECT_EQ(this->sendFailure([&] { connection.sendFinal(this->oversizedMessage(), countProcessed); }),
              ControlSendFailure::Case::messageTooLarge);
    EXPECT_EQ(this->sendFailure([&] { connection.send(this->smallMessage()); }), std::nullopt)
        << "a message too large leaves the connection open";
    // A message the encoder refuses for a value, not its length, says so, with the encoder's error.
    wire::CursorShape notAPicture;
    notAPicture.image = {1, 2, 3};
    notAPicture.pixelWidth = 1;
    notAPicture.pixelHeight = 1;
    EXPECT_EQ(this->sendFailure([&] { connection.send(wire::ControlMessage(notAPicture)); }),
              ControlSendFailure::Case::invalidValue);
    // That this message is refused was checked above; the catch looks at the encoder's error
    // carried inside the failure.
    try {
        connection.send(this->oversizedMessage());
    } catch (const ControlSendFailure& failure) {
        ASSERT_TRUE(failure.encodingError());
        const auto* tooLarge = failure.encodingError()->template as<wire::WireError::MessageTooLarge>();
        // `as` gives null when the error is of another case, so this must stop the test before the
        // pointer is used.
        ASSERT_NE(tooLarge, nullptr);
        EXPECT_EQ(tooLarge->kind, wire::rawValue(wire::MessageKind::keyEvents));
        EXPECT_GT(tooLarge->length, tooLarge->limit);
    }
    try {
        connection.send(wire::ControlMessage(notAPicture));
    } catch (const ControlSendFailure& failure) {
        ASSERT_TRUE(failure.encodingError());
        EXPECT_NE(failure.encodingError()->template as<wire::WireError::UnsupportedValue>(), nullptr);
    }
    EXPECT_EQ(this->sendFailure([&] { connection.send(this->smallMessage()); }), std::nullopt)
        << "a message that cannot be written leaves the connection open";

    connection.close(ConnectionCloseReason::sessionEnded);
    // Uses a small message, which was accepted a moment ago, so the close alone can explain the
    // refusal.
    EXPECT_EQ(this->sendFailure([&] { connection.send(this->smallMessage()); }), ControlSendFailure::Case::connectionClosed);
    EXPECT_EQ(this->sendFailure([&] { connection.sendFinal(this->smallMessage(), countProcessed); }),
              ControlSendFailure::Case::connectionClosed);
    // The count is read after the queue has run; a callback queued by mistake would otherwise go
    // unseen.
    this->harness.steps.runReady();
    EXPECT_EQ(processed, 0);
}

// GoogleTest needs each `TYPED_TEST_P` of the suite named here; a test added above but left off
// this list is reported as an error when the program starts.
REGISTER_TYPED_TEST_SUITE_P(PeerConnectionContract, ClosingTwiceYieldsOneClosedEventLast,
                            UnknownKindIsSkippedAndTheNextMessageArrives,
                            ViabilityIsReportedOnChangeOnlyAndNeverAfterTheEnd, ChannelEndsGiveTheirCauses,
                            ProcessedRunsOnceOnTheChannelQueueAfterAFinalSend, SendsThatThrowNeverRunProcessedAndSayWhy);

} // namespace ov::testing
