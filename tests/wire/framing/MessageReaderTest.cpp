/*
 * Feeds whole connections to MessageReader and checks the events it delivers, the errors it raises
 * and how it behaves afterwards. Streams are assembled from envelopes, headers and patterned
 * payloads, and Recorder turns the resulting events into text that can be compared between runs.
 * The central rule is that the way input is divided between reads must not change the events.
 * Other tests cover the edges of the kind table, the streaming of large frames, and stopping. A
 * reader keeps its state between calls, so each run starts with a new one.
 */
#include "wire/framing/MessageReader.h"

#include <stdexcept>
#include <string>

#include "wire/WireTestSupport.h"
#include "wire/framing/ByteOrder.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/media/MediaFixtures.h"

namespace ov::wire::message_reader_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;

// Adds a message with a correct length in its envelope, whatever the kind, so that unknown kinds
// and bodies on the wrong channel can be built too.
void append(Bytes& out, std::uint16_t kind, const Bytes& body) {
    const auto prefix = MessageEnvelope::prefix(kind, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
}

Bytes message(std::uint16_t kind, const Bytes& body) {
    Bytes out;
    append(out, kind, body);
    return out;
}

/// Events as text that does not depend on where the input was split: frame payloads are
/// gathered per section (checking that offsets run on without gaps) and summarised at the end.
struct Recorder {
    std::vector<std::string> events;
    // One buffer for each of the two sections a frame payload can have, indexed by the section
    // number in the chunk.
    Bytes sections[2];

    // Frame bytes add no line of their own, because the number of chunks depends on how the input
    // was split. Their content shows up in the line written when the frame finishes.
    void operator()(const MessageEvent& event) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, MessageEvent::Preamble>) {
                    events.push_back(fmt::format("preamble {} {}", e.preamble.channel.code(), e.preamble.security.has_value()));
                } else if constexpr (std::is_same_v<T, MessageEvent::Control>) {
                    events.push_back(fmt::format("control {} {}", rawValue(e.kind), std::string(e.body.begin(), e.body.end())));
                } else if constexpr (std::is_same_v<T, MessageEvent::Skipped>) {
                    events.push_back(fmt::format("skipped {} {}", e.kind, e.length));
                } else if constexpr (std::is_same_v<T, MessageEvent::FrameStarted>) {
                    events.push_back(fmt::format("frame {} {}", e.header->sequence, e.header->tileInvalidation.has_value()));
                    // Starts the offsets of the new frame at zero; without this, the second frame
                    // of a stream would fail the offset check below.
                    sections[0].clear();
                    sections[1].clear();
                } else if constexpr (std::is_same_v<T, MessageEvent::FrameBytes>) {
                    auto& section = sections[e.chunk.section];
                    // A lost, repeated or reordered chunk shows as an offset that differs from the
                    // number of bytes already gathered.
                    EXPECT_EQ(e.chunk.offset, section.size());
                    section.insert(section.end(), e.chunk.bytes.begin(), e.chunk.bytes.end());
                } else if constexpr (std::is_same_v<T, MessageEvent::FrameFinished>) {
                    // The sum depends on byte order: 1 then 2 gives 1 × 31 + 2 = 33, while 2 then
                    // 1 gives 63. Unsigned wrap-around is harmless, since only equality between
                    // runs matters. The second section continues the same sum with another factor.
                    std::size_t sum = 0;
                    for (const auto b : sections[0]) sum = sum * 31 + b;
                    for (const auto b : sections[1]) sum = sum * 37 + b;
                    events.push_back(fmt::format("finished {} {} {}", sections[0].size(), sections[1].size(), sum));
                } else if constexpr (std::is_same_v<T, MessageEvent::Sound>) {
                    events.push_back(fmt::format("sound {} {}", e.packet->header.sequence, e.packet->samples.size()));
                } else if constexpr (std::is_same_v<T, MessageEvent::Camera>) {
                    events.push_back(fmt::format("camera {}", e.frame->accessUnit.size()));
                }
            },
            event.value);
    }
};

// The reader is taken by value, so the caller passes a fresh one and nothing carries over. The
// result is the reference that split reads are compared with.
std::vector<std::string> readWhole(MessageReader reader, const Bytes& stream) {
    Recorder recorder;
    reader.read(stream, recorder);
    return recorder.events;
}

// Steps of 7 modulo 256 visit all 256 byte values before repeating, so nearby bytes differ and a
// slip of a few positions changes the contents. A seed of 5 gives 5, 12, 19 and so on.
Bytes readerPattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// The prefix holds the envelope, the header and any extension record. The payload must have the
// length the header declares, because the envelope length is already fixed and a mismatch would
// shift every later message.
Bytes frameMessage(const FrameHeader& h, const Bytes& payload) {
    Bytes out = h.messagePrefix();
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The token is arbitrary but must be 16 bytes long, since the result of fromBytes is dereferenced
// unchecked.
ConnectionPreamble preamble(ChannelKind channel, std::optional<PreambleSecurity> security = std::nullopt) {
    return {{3, 1}, *SessionToken::fromBytes(Bytes(16, 9)), channel, std::move(security)};
}

// Holds what is needed to build the same reader repeatedly: the splitting test makes a new one
// from role, start and limits for every cut.
struct StreamCase {
    const char* name;
    WireRole role;
    MessageReader::Start start;
    MessageLimits limits;
    Bytes stream;
};

// Builds one stream for each family of events: control, video, sound and camera. The splitting
// test refers to the first two by index, so their order matters. It also reads each stream once
// per possible cut, so its cost grows with the square of the stream length; keep the streams
// small.
std::vector<StreamCase> recordedStreams() {
    std::vector<StreamCase> cases;
    {
        SecurityPublicKey key;
        key.bytes.fill(3);
        Bytes s = preamble(ChannelKind::control(), PreambleSecurity::sessionOffer(key, true)).encoded();
        append(s, rawValue(MessageKind::healthBeat), bytesOf("{\"a\":1}"));
        append(s, rawValue(MessageKind::goodbyeNotice), {});
        // Kinds 300 and 301 are unknown. Both must be reported as skipped, the second with no body
        // at all, and the refusal after them shows that reading continues at the right byte.
        append(s, 300, readerPattern(5, 1));
        append(s, 301, {});
        append(s, rawValue(MessageKind::refusal), bytesOf("{}"));
        cases.push_back({"control", WireRole::display, MessageReader::Start::preamble(), MessageLimits::standard(), s});
    }
    {
        MessageLimits limits;
        // Without tile limits the reader refuses the tile update further down and leaves the
        // extension record of the compressed frame unread.
        limits.tiles = WireTileLimits{3840, 2160};
        Bytes s = preamble(ChannelKind::video(2)).encoded();
        const FrameHeader raw = nv12(64, 32);
        // The payload is two sections: 64 × 32 = 2048 bytes, then 64 × 16 = 1024.
        const auto rawBytes = frameMessage(raw, readerPattern(64 * 32 + 64 * 16, 5));
        s.insert(s.end(), rawBytes.begin(), rawBytes.end());
        FrameHeader invalidated = compressed(WireCodec::hevc, 6, 300);
        invalidated.sequence = 8;
        invalidated.tileInvalidation = WireTileInvalidation{3, 2, Bytes{0x2D}};
        // The payload is 306 bytes: the 6 and the 300 given to compressed above.
        const auto c = frameMessage(invalidated, readerPattern(306, 9));
        s.insert(s.end(), c.begin(), c.end());
        auto [tileHeader, descriptor] = tiles(200, 100, 40);
        tileHeader.sequence = 9;
        // The encoded descriptor comes first in the payload and the 40 band bytes follow it.
        Bytes tilePayload = descriptor.encoded(tileHeader);
        const Bytes bands = readerPattern(40, 3);
        tilePayload.insert(tilePayload.end(), bands.begin(), bands.end());
        const auto t = frameMessage(tileHeader, tilePayload);
        s.insert(s.end(), t.begin(), t.end());
        append(s, 400, readerPattern(3, 3));
        cases.push_back({"video", WireRole::display, MessageReader::Start::preamble(), limits, s});
    }
    {
        Bytes s;
        const auto h = pcm(4, 2);
        for (std::uint32_t sequence : {1u, 2u}) {
            auto header = h;
            header.sequence = sequence;
            const auto prefix = header.messagePrefix(MessageKind::soundPacket, std::nullopt);
            s.insert(s.end(), prefix.begin(), prefix.end());
            const Bytes samples = readerPattern(16, static_cast<std::uint8_t>(sequence));
            s.insert(s.end(), samples.begin(), samples.end());
        }
        cases.push_back({"sound", WireRole::display, MessageReader::Start::onChannel(ChannelKind::sound()),
                         MessageLimits::standard(), s});
    }
    {
        const Bytes sets = ParameterSetSection::encode({{0x67, 0x42}});
        // The 4 has to equal the encoded length of the parameter sets, and the 200 that of the
        // unit appended after them.
        const FrameHeader camera = compressed(WireCodec::h264, 4, 200, 1);
        Bytes s;
        const auto prefix = camera.cameraMessagePrefix();
        s.insert(s.end(), prefix.begin(), prefix.end());
        s.insert(s.end(), sets.begin(), sets.end());
        const Bytes unit = readerPattern(200, 4);
        s.insert(s.end(), unit.begin(), unit.end());
        cases.push_back({"camera", WireRole::computer, MessageReader::Start::onChannel(ChannelKind::camera()),
                         MessageLimits::standard(), s});
    }
    return cases;
}

// A cut can fall inside an envelope, a header, an extension record, a descriptor or a payload, and
// the reader must hold the partial piece until the rest arrives. Cuts at 0 and at the full size
// also cover an empty read before or after the stream.
TEST(MessageReaderTest, SplittingARecordedStreamAnywhereYieldsTheSameEvents) {
    for (const auto& c : recordedStreams()) {
        SCOPED_TRACE(c.name);
        const auto whole = readWhole(MessageReader(c.role, c.start, c.limits), c.stream);
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            MessageReader reader(c.role, c.start, c.limits);
            Recorder recorder;
            reader.read(std::span(c.stream).first(cut), recorder);
            reader.read(std::span(c.stream).subspan(cut), recorder);
            // Stops at the first bad cut, as later ones would mostly repeat the same failure.
            ASSERT_EQ(recorder.events, whole) << "cut at " << cut;
            EXPECT_TRUE(reader.isAtMessageBoundary());
        }
        // Single-byte reads cover what one cut cannot: a piece spread over more than two reads.
        MessageReader bytewise(c.role, c.start, c.limits);
        Recorder recorder;
        for (const auto b : c.stream) {
            bytewise.read(std::span(&b, 1), recorder);
        }
        EXPECT_EQ(recorder.events, whole);
    }
    // The events of the streams themselves.
    const auto streams = recordedStreams();
    // An empty body leaves a trailing space, as in "control 21 ". The preamble line ends in false
    // although the stream contains a session offer: the delivered preamble has no security value,
    // but its bytes are still consumed.
    EXPECT_EQ(readWhole(MessageReader(streams[0].role, streams[0].start, streams[0].limits), streams[0].stream),
              (std::vector<std::string>{"preamble 1 false", "control 11 {\"a\":1}", "control 21 ", "skipped 300 5",
                                        "skipped 301 0", "control 3 {}"}));
    // One preamble, a start and a finish for each of three frames, and one skipped message make 8.
    EXPECT_EQ(readWhole(MessageReader(streams[1].role, streams[1].start, streams[1].limits), streams[1].stream).size(), 8u);
}

// Announces a body without supplying it. Cases built this way show that the fault is raised from
// the kind and length alone, before any body is awaited.
Bytes prefixOnly(std::uint16_t kind, std::uint32_t length) {
    const auto p = MessageEnvelope::prefix(kind, length);
    return {p.begin(), p.end()};
}

// The channel is used only when the stream does not open with a preamble, and absent tile limits
// mean that tile updates are refused.
struct FailureCase {
    const char* name;
    WireRole role;
    ChannelKind channel;
    Bytes stream;
    WireError expected;
    std::optional<WireTileLimits> tiles = std::nullopt;
};

TEST(MessageReaderTest, KindTableLimitsAndFramingFaults) {
    const auto k = [](MessageKind kind) { return rawValue(kind); };
    Bytes lyingFrame = bgra(64, 64).messagePrefix();
    // Overwrites the envelope length, which is the first four bytes. It now says 133, while the
    // header describes 128 + 64 × 64 × 4 = 16512 bytes.
    bytes::storeLE32(lyingFrame, 0, 128 + 5);
    const Bytes tileFrame = tiles(200, 100).first.messagePrefix();
    // Too-large cases sit one above the limit and too-short ones one below the minimum, such as
    // 4097 against 4096 and 127 against 128. The two greeting cases separate the reasons for
    // refusal: one arrives at the wrong side, the other on the wrong channel.
    const FailureCase cases[] = {
        {"kind 0", WireRole::display, ChannelKind::control(), message(0, {}), WireError::invalidMessageKind(0)},
        {"unknown too large", WireRole::display, ChannelKind::control(), prefixOnly(300, 65537),
         WireError::messageTooLarge(300, 65537, 65536)},
        {"display greeting to a display", WireRole::display, ChannelKind::control(), message(1, bytesOf("{}")),
         WireError::unexpectedMessage(1)},
        {"display greeting on files", WireRole::computer, ChannelKind::files(), message(1, bytesOf("{}")),
         WireError::unexpectedMessage(1)},
        {"wake call", WireRole::display, ChannelKind::control(), message(k(MessageKind::wakeCall), {}),
         WireError::unexpectedMessage(49)},
        {"health beat too large", WireRole::display, ChannelKind::control(), prefixOnly(11, 4097),
         WireError::messageTooLarge(11, 4097, 4096)},
        {"short video frame", WireRole::display, ChannelKind::video(0), prefixOnly(256, 127),
         WireError::frameLengthMismatch(127, 128)},
        {"frame length disagrees", WireRole::display, ChannelKind::video(0), lyingFrame,
         WireError::frameLengthMismatch(133, 128 + 64 * 64 * 4)},
        {"tiles without limits", WireRole::display, ChannelKind::video(0), tileFrame, WireError::invalidTiles(TileFault::notTiled())},
        {"tiles beyond limits", WireRole::display, ChannelKind::video(0), tileFrame, WireError::invalidTiles(TileFault::notTiled()),
         WireTileLimits{100, 100}},
        {"short sound packet", WireRole::display, ChannelKind::sound(), prefixOnly(257, 47),
         WireError::soundLengthMismatch(47, 48)},
        {"microphone to a display", WireRole::display, ChannelKind::microphone(), prefixOnly(258, 100),
         WireError::unexpectedMessage(258)},
        {"short file content", WireRole::computer, ChannelKind::files(), prefixOnly(263, 16),
         WireError::invalidFileContent(FileContentFault::length)},
        {"file content too large", WireRole::computer, ChannelKind::files(), prefixOnly(263, 1'048'593),
         WireError::messageTooLarge(263, 1'048'593, 1'048'592)},
        {"short clipboard data", WireRole::computer, ChannelKind::clipboard(), prefixOnly(271, 16),
         WireError::invalidClipboardData(ClipboardDataFault::length)},
        {"bad preamble channel", WireRole::display, ChannelKind::control(), [] {
             Bytes b = preamble(ChannelKind::control()).encoded();
             b[10] = 9;
             return b;
         }(), WireError::invalidPreamble(PreambleFault::channel(9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLimits limits;
        limits.tiles = c.tiles;
        // The other streams open with an envelope length, which would have to be 22095 in its low
        // two bytes to be mistaken for these letters. The size check keeps the indexing within the
        // stream.
        const bool startsWithPreamble = c.stream.size() >= 4 && c.stream[0] == 'O' && c.stream[1] == 'V';
        MessageReader reader(c.role, startsWithPreamble ? MessageReader::Start::preamble() : MessageReader::Start::onChannel(c.channel),
                             limits);
        Recorder recorder;
        EXPECT_WIRE_ERROR(reader.read(c.stream, recorder), c.expected);
        EXPECT_TRUE(reader.isFailed());
        // The first failure is kept: whatever comes next, the same error.
        EXPECT_WIRE_ERROR(reader.read(message(3, bytesOf("{}")), recorder), c.expected);
        EXPECT_WIRE_ERROR(reader.read({}, recorder), c.expected);
    }
}

// The counterpart of the failure cases: bodies of exactly the largest size, and an empty one, must
// pass.
TEST(MessageReaderTest, AcceptedEdgesOfTheKindTable) {
    Recorder recorder;
    MessageReader display(WireRole::display, MessageReader::Start::onChannel(ChannelKind::control()));
    Bytes s = message(11, Bytes(4096, ' '));
    append(s, 3, bytesOf("{}"));
    append(s, 300, Bytes(65536, 0));
    append(s, 21, {});
    display.read(s, recorder);
    EXPECT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[2], "skipped 300 65536");
    EXPECT_EQ(recorder.events[3], "control 21 ");

    // No events are compared for this reader. An exception from either read would fail the test,
    // which is enough to show that both kinds are accepted by a computer.
    MessageReader computer(WireRole::computer, MessageReader::Start::onChannel(ChannelKind::control()));
    computer.read(message(1, bytesOf("{}")), recorder);
    computer.read(message(3, bytesOf("{}")), recorder);
    MessageReader video(WireRole::display, MessageReader::Start::onChannel(ChannelKind::video(15)));
    video.read(message(300, Bytes(10, 0)), recorder);
    EXPECT_EQ(recorder.events.back(), "skipped 300 10");

    MessageLimits tiled;
    tiled.tiles = WireTileLimits{3840, 2160};
    // The picture is 2160 × 3840 against limits of 3840 × 2160, so a picture turned on its side
    // must still be accepted.
    auto [portrait, descriptor] = tiles(2160, 3840, 100);
    Bytes frame = portrait.messagePrefix();
    const Bytes d = descriptor.encoded(portrait);
    frame.insert(frame.end(), d.begin(), d.end());
    // The 100 zero bytes stand for the bands announced in the call above; without them the frame
    // would never finish.
    frame.resize(frame.size() + 100, 0);
    // From here on the name means this reader and hides the function called above.
    MessageReader tiles(WireRole::display, MessageReader::Start::onChannel(ChannelKind::video(0)), tiled);
    Recorder tileEvents;
    tiles.read(frame, tileEvents);
    // Searching backwards from position 0 can match only at the start, so this tests that the last
    // event begins with "finished".
    EXPECT_EQ(tileEvents.events.back().rfind("finished", 0), 0u);
}

// The same bytes are read twice. With limits, the frame reports its tile record; without them, the
// frame is still accepted but the record is left out.
TEST(MessageReaderTest, ExtensionAreasAreReadOnlyWithTileLimits) {
    FrameHeader c = compressed(WireCodec::hevc, 6, 30);
    c.tileInvalidation = WireTileInvalidation::everyTile(2, 2);
    const Bytes stream = frameMessage(c, readerPattern(36, 1));
    MessageLimits tiled;
    tiled.tiles = WireTileLimits{64, 64};
    const MessageReader::Start video = MessageReader::Start::onChannel(ChannelKind::video(0));
    EXPECT_EQ(readWhole(MessageReader(WireRole::display, video, tiled), stream).front(), "frame 7 true");
    EXPECT_EQ(readWhole(MessageReader(WireRole::display, video), stream).front(), "frame 7 false");
}

TEST(MessageReaderTest, LargeFramesStreamAsChunksThatMeetAtTheSectionBoundary) {
    const FrameHeader h = nv12(1920, 1080);
    const std::size_t first = 1920 * 1080;
    const std::size_t second = 1920 * 540;
    Bytes stream = h.messagePrefix();
    // The payload is 1920 × 1080 = 2073600 bytes and then 1920 × 540 = 1036800, all of one value,
    // because only offsets and sizes are checked.
    stream.resize(stream.size() + first + second, 0x42);
    MessageReader reader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::video(0)));
    std::vector<std::tuple<int, std::size_t, std::size_t>> chunks;
    int finished = 0;
    // The third read covers the end of the first section and the start of the second, so the
    // reader has to divide it into separate chunks there.
    for (std::size_t at = 0; at < stream.size(); at += 1'000'000) {
        const std::size_t n = std::min<std::size_t>(1'000'000, stream.size() - at);
        reader.read(std::span(stream).subspan(at, n), [&](const MessageEvent& e) {
            if (const auto* bytes = std::get_if<MessageEvent::FrameBytes>(&e.value)) {
                chunks.emplace_back(bytes->chunk.section, bytes->chunk.offset, bytes->chunk.bytes.size());
            } else if (std::holds_alternative<MessageEvent::FrameFinished>(e.value)) {
                ++finished;
            }
        });
    }
    EXPECT_EQ(finished, 1);
    // Each section counts its offsets from zero. Chunks must follow on without a gap, and the
    // totals afterwards show that no byte was missed or delivered twice.
    std::size_t expectedOffset[2] = {0, 0};
    for (const auto& [section, offset, size] : chunks) {
        EXPECT_EQ(offset, expectedOffset[section]);
        expectedOffset[section] += size;
    }
    EXPECT_EQ(expectedOffset[0], first);
    EXPECT_EQ(expectedOffset[1], second);
}

// A caller can ask how many bytes it may read without touching the payload, and then take the
// payload from the connection in another way. The test obeys that number at every step and checks
// that the reader ends exactly at the first payload byte.
TEST(MessageReaderTest, ReadingNoMoreThanTheBytesBeforeAFramePayloadStopsWhereThePayloadBegins) {
    // Each case: what stands before the frame, the frame, and where its payload starts streaming.
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t payloadStart;
    };
    MessageLimits tiled;
    tiled.tiles = WireTileLimits{3840, 2160};
    std::vector<Case> cases;
    {
        const auto raw = frameMessage(nv12(64, 32), readerPattern(64 * 32 + 64 * 16, 5));
        cases.push_back({"raw", raw, nv12(64, 32).messagePrefix().size()});
    }
    {
        FrameHeader invalidated = compressed(WireCodec::hevc, 6, 300);
        invalidated.tileInvalidation = WireTileInvalidation{3, 2, Bytes{0x2D}};
        const auto prefix = invalidated.messagePrefix().size();
        // Makes sure this case really has an extension record, since a prefix of plain envelope
        // and header would test nothing new.
        ASSERT_GT(prefix, MessageEnvelope::prefixLength + FrameHeader::encodedLength);
        cases.push_back({"with a tile header", frameMessage(invalidated, readerPattern(306, 9)), prefix});
    }
    {
        auto [tileHeader, descriptor] = tiles(200, 100, 40);
        Bytes payload = descriptor.encoded(tileHeader);
        const auto descriptorLength = payload.size();
        const Bytes bands = readerPattern(40, 3);
        payload.insert(payload.end(), bands.begin(), bands.end());
        // The descriptor is read with the headers, so the payload proper starts only at the bands.
        cases.push_back({"tiles", frameMessage(tileHeader, payload), tileHeader.messagePrefix().size() + descriptorLength});
    }
    {
        Bytes stream = message(400, readerPattern(3, 3));
        const auto raw = frameMessage(nv12(64, 32), readerPattern(64 * 32 + 64 * 16, 5));
        stream.insert(stream.end(), raw.begin(), raw.end());
        // The frame comes last, so counting its 3072 payload bytes back from the end gives the
        // start, whatever stands before it.
        cases.push_back({"behind an unknown message", stream, stream.size() - 64 * 32 - 64 * 16});
    }
    for (const auto& c : cases) {
        // Reads of 1 and 7 bytes force the reader to lower its answer as partial pieces arrive;
        // the full length lets it take as much as it asks for.
        for (const std::size_t step : {std::size_t{1}, std::size_t{7}, c.stream.size()}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", reads of at most " << step);
            MessageReader reader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::video(0)), tiled);
            Recorder recorder;
            std::size_t fed = 0;
            // The answer is asked for again after every read, because the reader learns how much
            // follows only from the lengths it has just read. Zero means that the payload is next.
            for (std::size_t before = reader.bytesBeforeFramePayload(); before > 0; before = reader.bytesBeforeFramePayload()) {
                ASSERT_FALSE(reader.pendingPayload().has_value()) << "bytes asked for while the payload streams";
                const std::size_t n = std::min({before, step, c.stream.size() - fed});
                // Also ends the loop if the stream runs out, as empty reads would otherwise repeat
                // forever.
                ASSERT_GT(n, 0U) << "the reader asked for more than the stream holds";
                reader.read(std::span(c.stream).subspan(fed, n), recorder);
                fed += n;
            }
            EXPECT_EQ(fed, c.payloadStart);
            const auto pending = reader.pendingPayload();
            ASSERT_TRUE(pending.has_value());
            // The two parts together must cover everything from the payload start to the end of
            // the stream.
            EXPECT_EQ(pending->remaining + pending->following, c.stream.size() - c.payloadStart) << "payload bytes were read with the header";
            ASSERT_FALSE(recorder.events.empty());
            // The frame has been announced but not finished, so the payload is still to come.
            EXPECT_EQ(recorder.events.back().substr(0, 6), "frame ");
        }
    }
}

TEST(MessageReaderTest, APreambleWithASecurityPartIsDeliveredAfterAllItsBytes) {
    SecurityPublicKey key;
    key.bytes.fill(1);
    const Bytes bytes = preamble(ChannelKind::control(), PreambleSecurity::sessionOffer(key, true)).encoded();
    MessageReader reader(WireRole::display, MessageReader::Start::preamble());
    Recorder recorder;
    // The preamble is 64 bytes long. With one byte missing, the reader must neither deliver the
    // event nor name the channel, although the channel byte has already arrived.
    reader.read(std::span(bytes).first(63), recorder);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(reader.channel(), std::nullopt);
    reader.read(std::span(bytes).subspan(63), recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"preamble 1 false"}));
    EXPECT_EQ(reader.channel(), ChannelKind::control());
}

// Stopping from inside a handler is not an error for the read in progress, which returns normally.
// The reader then counts as failed, awaits no more bytes and refuses the next read.
TEST(MessageReaderTest, AHandlerThatStopsEndsReadingAtThatMessage) {
    MessageReader reader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::control()));
    Bytes stream = message(3, bytesOf("{}"));
    const Bytes second = message(3, bytesOf("{}"));
    stream.insert(stream.end(), second.begin(), second.end());
    int delivered = 0;
    // The first message stops the reader: the second, in the same input, is not read.
    EXPECT_NO_THROW(reader.read(stream, [&](const MessageEvent&) {
        ++delivered;
        reader.stop();
    }));
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(reader.isFailed());
    EXPECT_EQ(reader.awaitedBytes(), 0U);
    EXPECT_WIRE_ERROR(reader.read(second, [](const MessageEvent&) {}), WireError::readerStopped());
}

// An exception from the handler reaches the caller unchanged and ends the reader. Which error
// later reads raise depends on its type: a foreign exception leaves readerStopped, while a
// WireError is kept and raised again.
TEST(MessageReaderTest, HandlerErrorsStopTheReader) {
    MessageReader reader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::control()));
    const Bytes stream = message(3, bytesOf("{}"));
    EXPECT_THROW(reader.read(stream, [](const MessageEvent&) { throw std::runtime_error("handler"); }), std::runtime_error);
    EXPECT_TRUE(reader.isFailed());
    EXPECT_WIRE_ERROR(reader.read(stream, [](const MessageEvent&) {}), WireError::readerStopped());

    MessageReader wire(WireRole::display, MessageReader::Start::onChannel(ChannelKind::control()));
    const auto refusal = WireError::wrongType(MessageKind::refusal, "x");
    EXPECT_WIRE_ERROR(wire.read(stream, [&](const MessageEvent&) { throw refusal; }), refusal);
    EXPECT_WIRE_ERROR(wire.read(stream, [](const MessageEvent&) {}), refusal);
}

}  // namespace
}  // namespace ov::wire::message_reader_test
