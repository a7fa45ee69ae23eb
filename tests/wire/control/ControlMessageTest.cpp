/*
 * Tests of control messages as whole units and of the reader that takes them from a byte stream.
 * Sample bodies are decoded, encoded again with their envelope, joined into one stream per
 * direction and fed to a ControlChannelReader, which must deliver the same messages in order.
 * Further tests cover the body size limit, skipped kinds and failures. A reader keeps its state
 * between calls, so once it has failed, later reads throw too.
 */
#include "wire/control/ControlMessage.h"
#include "wire/control/ControlChannelReader.h"

#include <set>
#include <string>
#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/control/ControlMessageSamples.h"
#include "wire/framing/MessageEnvelope.h"

namespace ov::wire::control_message_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Paths = std::vector<std::string>;
using samples::samples;

// Parentheses matter in Bytes(16, 9): it makes sixteen bytes of value 9, where braces would make
// two bytes. The channel can be replaced so that a test can build a preamble the control reader
// refuses.
ConnectionPreamble controlPreamble(ChannelKind channel = ChannelKind::control()) {
    return {{3, 1}, *SessionToken::fromBytes(Bytes(16, 9)), channel, std::nullopt};
}

TEST(ControlMessageTest, EveryCaseRoundTripsThroughItsEnvelopeAndTheChannelReader) {
    // The table, the message type and the samples must agree on the count before the loop below
    // means anything. A new control kind therefore needs the two literal counts, the message type
    // and the samples changed together.
    std::size_t controlKinds = 0;
    for (const auto& row : messageKindTable) {
        controlKinds += travelsOnControlChannel(row.kind) ? 1 : 0;
    }
    EXPECT_EQ(controlKinds, 61U);
    EXPECT_EQ(ControlMessage::caseCount, 61U);
    ASSERT_EQ(samples().size(), ControlMessage::caseCount);

    // Each role's reader takes the messages its peer sends; "either" kinds go to both.
    std::vector<ControlMessage> sentByComputer;
    std::vector<ControlMessage> sentByDisplay;
    // Both streams open with a preamble because the readers below are constructed to expect one.
    Bytes toDisplay = controlPreamble().encoded();
    Bytes toComputer = controlPreamble().encoded();
    std::set<std::size_t> cases;
    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.body);
        const auto decoded = ControlMessage::decode(sample.kind, bytesOf(sample.body));
        EXPECT_EQ(decoded.message.kind(), sample.kind);
        EXPECT_EQ(decoded.ignoredFields, Paths{});
        EXPECT_EQ(decoded.clampedFields, Paths{});
        // Collects the index of the body alternative, so two kinds decoded into the same
        // alternative would leave the set short of caseCount.
        cases.insert(decoded.message.body().index());
        const Bytes body = decoded.message.encodedBody();
        EXPECT_EQ(std::string(body.begin(), body.end()), sample.body);
        const Bytes encoded = decoded.message.encoded();
        const auto prefix = MessageEnvelope::prefix(rawValue(sample.kind), static_cast<std::uint32_t>(body.size()));
        // The first six bytes are the envelope prefix and the rest is the body.
        EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 6), Bytes(prefix.begin(), prefix.end()));
        // Two separate tests, not an else, because a kind that both roles send must be added to
        // both streams.
        if (isSent(sample.kind, WireRole::computer)) {
            toDisplay.insert(toDisplay.end(), encoded.begin(), encoded.end());
            sentByComputer.push_back(decoded.message);
        }
        if (isSent(sample.kind, WireRole::display)) {
            toComputer.insert(toComputer.end(), encoded.begin(), encoded.end());
            sentByDisplay.push_back(decoded.message);
        }
    }
    EXPECT_EQ(cases.size(), ControlMessage::caseCount);

    struct Direction {
        WireRole reader;
        const Bytes& stream;
        const std::vector<ControlMessage>& expected;
    };
    for (const Direction& d : {Direction{WireRole::display, toDisplay, sentByComputer},
                               Direction{WireRole::computer, toComputer, sentByDisplay}}) {
        ControlChannelReader reader(d.reader, true);
        std::vector<ControlMessage> received;
        int preambles = 0;
        // Fed in uneven pieces, so bodies and prefixes straddle reads.
        for (std::size_t at = 0; at < d.stream.size(); at += 7) {
            // The last piece may be shorter than seven bytes: a 20-byte stream would be fed as 7,
            // 7 and 6.
            const std::size_t n = std::min<std::size_t>(7, d.stream.size() - at);
            reader.read(std::span<const std::uint8_t>(d.stream).subspan(at, n), [&](const ControlChannelEvent& e) {
                if (const auto* m = std::get_if<ControlChannelEvent::Message>(&e.value)) {
                    received.push_back(m->message.message);
                } else if (std::holds_alternative<ControlChannelEvent::Preamble>(e.value)) {
                    ++preambles;
                } else {
                    ADD_FAILURE() << "unexpected skip";
                }
            });
        }
        EXPECT_EQ(preambles, 1);
        EXPECT_TRUE(received == d.expected);
        // Nothing half-read may remain after the last piece.
        EXPECT_TRUE(reader.isAtMessageBoundary());
    }
}

TEST(ControlMessageTest, MemberlessBodiesAndReportedMembers) {
    const ControlMessage wake{WakeNotice{}};
    EXPECT_EQ(wake.kind(), MessageKind::wakeNotice);
    // The body length comes first, as four little-endian bytes holding 2, then the kind as two
    // bytes holding 20, then the body.
    EXPECT_EQ(wake.encoded(), (Bytes{2, 0, 0, 0, 20, 0, '{', '}'}));
    const auto plain = ControlMessage::decode(MessageKind::wakeNotice, bytesOf("{}"));
    EXPECT_EQ(plain, (DecodedControlMessage{wake, {}, {}}));
    // White space around the object is accepted, and an unknown member is reported, not refused.
    const auto extra = ControlMessage::decode(MessageKind::wakeNotice, bytesOf(" {\"x\":1} \n"));
    EXPECT_EQ(extra.ignoredFields, Paths{"x"});

    const auto reported = ControlMessage::decode(
        MessageKind::pointerEvents, bytesOf(R"({"z":0,"a":1,"samples":[{"phase":"move","x":-1,"y":2,"time":3,"hue":1}]})"));
    // Top-level names come out sorted, a before z although the text has z first, and the nested
    // path follows them. The negative x is clamped and reported by its path, including the
    // sample's index.
    EXPECT_EQ(reported.ignoredFields, (Paths{"a", "z", "samples[0].hue"}));
    EXPECT_EQ(reported.clampedFields, Paths{"samples[0].x"});
}

TEST(ControlMessageTest, KindsOfOtherChannelsAndBadTextAreRefused) {
    for (const MessageKind kind : {MessageKind::videoFrame, MessageKind::clipboardState, MessageKind::filesRequest,
                                   MessageKind::wakeCall, MessageKind::displayWakeCall}) {
        EXPECT_WIRE_ERROR(ControlMessage::decode(kind, bytesOf("{}")), WireError::unexpectedMessage(rawValue(kind)));
    }
    // An empty body would be malformed text if it were parsed, so getting unexpectedMessage shows
    // that the kind is checked before the text.
    EXPECT_WIRE_ERROR(ControlMessage::decode(MessageKind::wakeCall, Bytes{}),
                      WireError::unexpectedMessage(rawValue(MessageKind::wakeCall)));
    // Empty, blank, not an object, and trailing text after the object. Only the type of error is
    // checked, leaving its fault and offset open.
    for (const char* text : {"", "  ", "[]", "{}x"}) {
        SCOPED_TRACE(text);
        const WireError error = thrownBy([&] { ControlMessage::decode(MessageKind::wakeNotice, bytesOf(text)); });
        EXPECT_NE(error.as<WireError::MalformedText>(), nullptr);
    }
}

TEST(ControlMessageTest, ABodyAsLongAsItsLimitIsSentAndOneByteMoreIsRefused) {
    // Texts of at most 256 bytes each: 64 of them come near the 16,384-byte limit, and are
    // then lengthened, each within its own limit, to meet it exactly.
    KeyEvents full;
    for (int i = 0; i < 64; ++i) {
        full.samples.push_back({WireKeyEvent::text(std::string(200, 'k')), MonotonicInstant(1)});
    }
    // Each sample takes 200 text bytes and 35 around them. With 63 commas and 14 bytes for the
    // outer object the body is 64 * 235 + 63 + 14 = 15,117 bytes, so 1,267 are missing.
    std::size_t missing = 16'384U - ControlMessage{full}.encodedBody().size();
    for (auto& sample : full.samples) {
        // 56 is what a 200-byte text can grow before reaching 256. The first 22 samples take 56
        // each, 1,232 in all, the next takes the last 35, and the others stay at 200.
        const std::size_t extra = std::min<std::size_t>(missing, 56);
        sample.event = WireKeyEvent::text(std::string(200 + extra, 'k'));
        missing -= extra;
    }
    ASSERT_EQ(missing, 0U);
    EXPECT_EQ(ControlMessage{full}.encoded().size(), 6U + 16'384U);
    // One more byte: a line break is written as two.
    full.samples.front().event = WireKeyEvent::text(std::string(255, 'k') + "\n");
    EXPECT_WIRE_ERROR(ControlMessage{full}.encoded(), WireError::messageTooLarge(rawValue(MessageKind::keyEvents), 16'385, 16'384));
}

TEST(ControlMessageTest, HasPrefix) {
    const Bytes bytes{1, 2, 3};
    // An empty prefix matches, a match must begin at the first byte, and a prefix longer than the
    // bytes does not match.
    EXPECT_TRUE(hasPrefix(bytes, Bytes{}));
    EXPECT_TRUE(hasPrefix(bytes, Bytes{1, 2}));
    EXPECT_FALSE(hasPrefix(bytes, Bytes{2}));
    EXPECT_FALSE(hasPrefix(bytes, Bytes{1, 2, 3, 4}));
}

TEST(ControlChannelReaderTest, UnknownKindsAreSkippedAndReportedWithTheirLengths) {
    ControlChannelReader reader(WireRole::display, false);
    Bytes stream;
    // Builds the envelope by hand, because a ControlMessage cannot carry a kind that it does not
    // know.
    auto append = [&](std::uint16_t kind, const Bytes& body) {
        const auto prefix = MessageEnvelope::prefix(kind, static_cast<std::uint32_t>(body.size()));
        stream.insert(stream.end(), prefix.begin(), prefix.end());
        stream.insert(stream.end(), body.begin(), body.end());
    };
    append(900, Bytes(10, 'x'));
    append(900, Bytes(65'536, 'x'));
    append(901, Bytes{});
    // A known message after the skips shows that the reader passed over exactly the declared
    // lengths; being off by one byte would misread this prefix.
    const Bytes overlay = ControlMessage{OverlayState{true}}.encoded();
    stream.insert(stream.end(), overlay.begin(), overlay.end());

    std::vector<std::pair<std::uint16_t, std::uint32_t>> skipped;
    std::set<std::uint16_t> reportedKinds;
    std::vector<ControlMessage> messages;
    reader.read(stream, [&](const ControlChannelEvent& e) {
        if (const auto* s = std::get_if<ControlChannelEvent::Skipped>(&e.value)) {
            skipped.emplace_back(s->kind, s->length);
            reportedKinds.insert(s->kind);
        } else if (const auto* m = std::get_if<ControlChannelEvent::Message>(&e.value)) {
            messages.push_back(m->message.message);
        }
    });
    EXPECT_EQ(skipped, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{900, 10}, {900, 65'536}, {901, 0}}));
    // Every skip is an event; a receiver that logs once per kind sees two kinds.
    EXPECT_EQ(reportedKinds, (std::set<std::uint16_t>{900, 901}));
    EXPECT_TRUE(messages == std::vector<ControlMessage>{ControlMessage{OverlayState{true}}});

    // One byte above the 65,536 that was skipped earlier. No body is supplied, so the reader must
    // refuse from the declared length alone.
    const auto tooLong = MessageEnvelope::prefix(902, 65'537);
    EXPECT_THROW(reader.read(Bytes(tooLong.begin(), tooLong.end()), [](const ControlChannelEvent&) {}), WireError);
    EXPECT_TRUE(reader.isFailed());
}

TEST(ControlChannelReaderTest, FailuresAreKept) {
    const auto ignore = [](const ControlChannelEvent&) {};
    ControlChannelReader video(WireRole::display, true);
    const WireError unexpected = WireError::invalidPreamble(PreambleFault::unexpectedChannel());
    EXPECT_WIRE_ERROR(video.read(controlPreamble(ChannelKind::video(0)).encoded(), ignore), unexpected);
    EXPECT_TRUE(video.isFailed());
    // The bytes are a valid message, yet the first error is thrown again.
    EXPECT_WIRE_ERROR(video.read(ControlMessage{OverlayState{true}}.encoded(), ignore), unexpected);

    ControlChannelReader empty(WireRole::display, false);
    // A known kind with length 0 is not treated as "{}": its empty body is malformed text. Even a
    // read of no bytes then repeats the same error.
    const auto prefix = MessageEnvelope::prefix(rawValue(MessageKind::overlayState), 0);
    const WireError error = thrownBy([&] { empty.read(Bytes(prefix.begin(), prefix.end()), ignore); });
    EXPECT_NE(error.as<WireError::MalformedText>(), nullptr);
    EXPECT_EQ(thrownBy([&] { empty.read(Bytes{}, ignore); }), error);

    // A body the decoder refuses fails the reader with the field fault.
    ControlChannelReader refused(WireRole::display, false);
    const Bytes body = bytesOf("{\"visible\":1}");
    const auto overlayPrefix = MessageEnvelope::prefix(rawValue(MessageKind::overlayState), static_cast<std::uint32_t>(body.size()));
    Bytes message(overlayPrefix.begin(), overlayPrefix.end());
    message.insert(message.end(), body.begin(), body.end());
    EXPECT_WIRE_ERROR(refused.read(message, ignore), WireError::wrongType(MessageKind::overlayState, "visible"));

    // A handler's own error passes through and stops the reader.
    ControlChannelReader stopped(WireRole::display, false);
    // thrownBy catches only WireError, so the int needs EXPECT_THROW. The reader has no wire error
    // of its own to repeat afterwards, and reports readerStopped instead.
    EXPECT_THROW(stopped.read(ControlMessage{OverlayState{true}}.encoded(), [](const ControlChannelEvent&) { throw 7; }), int);
    EXPECT_WIRE_ERROR(stopped.read(Bytes{}, ignore), WireError::readerStopped());
    EXPECT_TRUE(refused.isFailed());
}

}  // namespace
}  // namespace ov::wire::control_message_test
