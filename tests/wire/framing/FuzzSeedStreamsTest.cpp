// Seeds for the fuzz targets that read whole connections, built with the wire's own writers so that
// they stay valid as the formats change. The test holds each seed to what it is there to reach
// (tile updates, extension records, many sound packets, decoded control messages); with
// ORVANE_WRITE_FUZZ_SEEDS set to the repository's fuzz/corpus folder it also writes them there.

#include "wire/control/ControlChannelReader.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ov::wire::fuzz_seed_streams_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;

Bytes patterned(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void appendMessage(Bytes& out, std::uint16_t kind, std::string_view body) {
    const auto prefix = MessageEnvelope::prefix(kind, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
}

void appendFrame(Bytes& out, const FrameHeader& header, const Bytes& payload) {
    append(out, header.messagePrefix());
    append(out, payload);
}

/// One video stream after its preamble: a raw picture, compressed pictures with a tile bitmap and
/// with an every-tile record in their extension areas, two tile updates and a kind nobody knows.
Bytes videoStream() {
    Bytes s;
    appendFrame(s, nv12(64, 32), patterned(64 * 32 + 64 * 16, 5));
    FrameHeader invalidated = compressed(WireCodec::hevc, 6, 300);
    invalidated.sequence = 2;
    invalidated.tileInvalidation = WireTileInvalidation{3, 2, Bytes{0x2D}};
    appendFrame(s, invalidated, patterned(306, 9));
    FrameHeader everyTile = compressed(WireCodec::h264, 0, 120, 0);
    everyTile.sequence = 3;
    everyTile.tileInvalidation = WireTileInvalidation::everyTile(30, 17);
    appendFrame(s, everyTile, patterned(120, 2));
    for (const auto& [w, h, bands, sequence] : {std::tuple{200u, 100u, 40u, 4u}, std::tuple{64u, 500u, 12u, 5u}}) {
        auto [tileHeader, descriptor] = tiles(w, h, bands);
        tileHeader.sequence = sequence;
        append(s, tileHeader.messagePrefix());
        append(s, descriptor.encoded(tileHeader));
        append(s, patterned(bands, 3));
    }
    appendMessage(s, 400, "abc");
    return s;
}

/// Twelve sound packets: PCM with and without samples, silence, a discontinuity and Opus.
Bytes soundStream() {
    Bytes s;
    for (std::uint32_t sequence = 1; sequence <= 12; ++sequence) {
        auto header = pcm(4, 2);
        header.sequence = sequence;
        header.firstFrameIndex = sequence * 4;
        std::size_t payload = 16;
        if (sequence == 5) {
            header.flags = SoundPacketFlags::silence();
            payload = 0;
        } else if (sequence == 8) {
            header.flags = SoundPacketFlags::discontinuity();
        } else if (sequence >= 10) {
            header.format = WireSampleFormat::opus;
            header.frameCount = 480;
            payload = 20 + sequence;
        }
        const auto prefix = header.messagePrefix(MessageKind::soundPacket, payload);
        s.insert(s.end(), prefix.begin(), prefix.end());
        append(s, patterned(payload, static_cast<std::uint8_t>(sequence)));
    }
    return s;
}

/// Control messages a computer sends, and one of a kind nobody knows.
Bytes controlStream() {
    Bytes s;
    appendMessage(s, static_cast<std::uint16_t>(MessageKind::healthBeat),
                  R"({"captureRate":60,"sound":{"packets":10,"captureToSend":{"median":900,"p95":2100}},"input":{"posted":40}})");
    appendMessage(s, static_cast<std::uint16_t>(MessageKind::cursorPosition),
                  R"({"sequence":7,"visible":true,"xMillionths":5,"yMillionths":6,"sampled":99})");
    appendMessage(s, 300, "{}");
    appendMessage(s, static_cast<std::uint16_t>(MessageKind::textFocus),
                  R"({"frame":{"x":1,"y":2,"width":3,"height":4},"caret":{"x":5,"y":6,"width":7,"height":8},"secure":true})");
    appendMessage(s, static_cast<std::uint16_t>(MessageKind::desktopInput),
                  R"({"samples":[{"event":"scroll","unit":"line","dx":1,"dy":1,"phase":"began","momentum":"ended"},{"event":"teleport"}]})");
    appendMessage(s, static_cast<std::uint16_t>(MessageKind::wakeNotice), R"({"x":1})");
    return s;
}

/// The form the connection targets seal themselves: records of up to 255 × 8 bytes, each led by a
/// byte that gives its length in eights (the last takes whatever is left).
Bytes sealedForm(const Bytes& stream) {
    Bytes out;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t n = std::min<std::size_t>(255 * 8, stream.size() - at);
        out.push_back(255);
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

Bytes joined(std::initializer_list<std::uint8_t> lead, const Bytes& rest) {
    Bytes out(lead);
    append(out, rest);
    return out;
}

Bytes videoPreamble() {
    return ConnectionPreamble{{3, 1}, *SessionToken::fromBytes(Bytes(16, 9)), ChannelKind::video(2), std::nullopt}.encoded();
}

struct Seed {
    std::string target;
    std::string name;
    Bytes bytes;
};

std::vector<Seed> seeds() {
    const Bytes video = videoStream();
    const Bytes sound = soundStream();
    const Bytes control = controlStream();
    Bytes videoWithPreamble = videoPreamble();
    append(videoWithPreamble, video);
    // The deframer target: receive size, then which reader (0 from the preamble, 2 a video stream,
    // 3 sound), then the stream. A receive size of 1 byte reaches the staging of straddling units.
    // The video receiver: mode, frame length limit, tile limits, then the stream. The other
    // connection targets: mode (odd seals), then the stream.
    return {
        {"wire_deframer", "video_stream", joined({0x30, 2}, video)},
        {"wire_deframer", "video_stream_bytewise", joined({0, 2}, video)},
        {"wire_deframer", "video_after_preamble", joined({0x41, 0}, videoWithPreamble)},
        {"wire_deframer", "sound_stream", joined({0x17, 3}, sound)},
        {"video_receiver", "plain", joined({0x10, 0, 0x00, 0x02, 0x00, 0x02}, video)},
        {"video_receiver", "sealed", joined({0x11, 0x40, 0x00, 0x02, 0x00, 0x02}, sealedForm(video))},
        {"sound_receiver", "plain", joined({0x10}, sound)},
        {"sound_receiver", "sealed", joined({0x11}, sealedForm(sound))},
        {"control_connection", "plain", joined({0x10}, control)},
        {"control_connection", "sealed", joined({0x11}, sealedForm(control))},
    };
}

struct Reach {
    int frames = 0;
    int tileUpdates = 0;
    int extensionRecords = 0;
    int soundPackets = 0;
    int skipped = 0;
};

Reach reachOf(const Bytes& stream, MessageReader reader) {
    Reach reach;
    reader.read(stream, [&](const MessageEvent& event) {
        if (const auto* started = std::get_if<MessageEvent::FrameStarted>(&event.value)) {
            ++reach.frames;
            reach.tileUpdates += std::holds_alternative<WireTileUpdate>(started->header->content.value) ? 1 : 0;
            reach.extensionRecords += started->header->tileInvalidation ? 1 : 0;
        } else if (std::holds_alternative<MessageEvent::Sound>(event.value)) {
            ++reach.soundPackets;
        } else if (std::holds_alternative<MessageEvent::Skipped>(event.value)) {
            ++reach.skipped;
        }
    });
    EXPECT_TRUE(reader.isAtMessageBoundary());
    return reach;
}

TEST(FuzzSeedStreams, ReachTileUpdatesExtensionRecordsSoundAndControlMessages) {
    MessageLimits limits; // as the deframer target sets them
    limits.maximumFrameLength = 4 * 1024 * 1024;
    limits.tiles = WireTileLimits{512, 512};
    const auto video = reachOf(videoStream(), MessageReader(WireRole::display,
                                                            MessageReader::Start::onChannel(ChannelKind::video(0)), limits));
    EXPECT_EQ(video.frames, 5);
    EXPECT_EQ(video.tileUpdates, 2);
    EXPECT_EQ(video.extensionRecords, 2);
    EXPECT_EQ(video.skipped, 1);
    Bytes withPreamble = videoPreamble();
    append(withPreamble, videoStream());
    EXPECT_EQ(reachOf(withPreamble, MessageReader(WireRole::display, MessageReader::Start::preamble(), limits)).frames, 5);
    EXPECT_EQ(reachOf(soundStream(), MessageReader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::sound())))
                  .soundPackets,
              12);

    ControlChannelReader control(WireRole::display, false);
    int messages = 0;
    int skipped = 0;
    control.read(controlStream(), [&](const ControlChannelEvent& event) {
        messages += std::holds_alternative<ControlChannelEvent::Message>(event.value) ? 1 : 0;
        skipped += std::holds_alternative<ControlChannelEvent::Skipped>(event.value) ? 1 : 0;
    });
    EXPECT_FALSE(control.isFailed());
    EXPECT_EQ(messages, 5);
    EXPECT_EQ(skipped, 1);

    // The sealed form carries the stream whole.
    const Bytes stream = videoStream();
    const Bytes sealed = sealedForm(stream);
    Bytes unsealed;
    for (std::size_t at = 0; at < sealed.size();) {
        const std::size_t n = std::min<std::size_t>(sealed[at] * 8U, sealed.size() - at - 1);
        unsealed.insert(unsealed.end(), sealed.begin() + static_cast<std::ptrdiff_t>(at + 1),
                        sealed.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
        at += 1 + n;
    }
    EXPECT_EQ(unsealed, stream);

    if (const char* folder = std::getenv("ORVANE_WRITE_FUZZ_SEEDS")) {
        for (const auto& seed : seeds()) {
            const auto directory = std::filesystem::path(folder) / seed.target;
            std::filesystem::create_directories(directory);
            std::ofstream(directory / (seed.name + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        }
    }
}

} // namespace
} // namespace ov::wire::fuzz_seed_streams_test
