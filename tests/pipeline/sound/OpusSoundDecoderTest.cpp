/*
 * Checks the Opus sound decoder against the opus-tools programs. The first test writes a tone as
 * WAV, has opusenc compress it and opusdec expand it, then feeds the same packets to the decoder
 * and compares the samples; the helpers above it build and take apart the WAV and Ogg bytes by
 * hand. Packets go through one decoder in stream order, because each Opus packet builds on the
 * state left by the one before. The second test covers refusals and needs no outside program.
 */
#include "pipeline/sound/OpusSoundDecoder.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace ov::opus_sound_decoder_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The caller must have checked that four bytes remain at this offset. Each byte is widened to 32
// unsigned bits before its shift, so a top byte of 0x80 or more cannot reach the sign bit of an
// int.
std::uint32_t opusLittle32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// A file that cannot be opened gives an empty vector, which the parsers below turn into no samples
// or no packets.
Bytes readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A 16-bit stereo 48 kHz WAV file of two tones.
void writeToneWav(const fs::path& path, std::int64_t frames) {
    Bytes data;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / 48'000.0;
        for (const double hertz : {440.0, 660.0}) {
            // The left channel carries 440 Hz and the right 660 Hz, so swapped or mixed channels
            // would show up in the comparison. A peak of 8000 stays well inside 16 bits.
            const auto sample = static_cast<std::int16_t>(std::lround(8'000.0 * std::sin(2 * std::numbers::pi * hertz * t)));
            data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) & 0xFF));
            data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
        }
    }
    auto put32 = [](Bytes& out, std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    auto put16 = [](Bytes& out, std::uint16_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    Bytes file{'R', 'I', 'F', 'F'};
    // The RIFF length counts everything after its own first 8 bytes: 4 for WAVE, 24 for the format
    // chunk and 8 for the data chunk's header make 36. For 24000 frames the data is 96000 bytes
    // and the field holds 96036.
    put32(file, static_cast<std::uint32_t>(36 + data.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(file, 16);
    // Format 1 is plain PCM; then come two channels, the rate, bytes per second, 4 bytes per
    // stereo frame and 16 bits per sample.
    put16(file, 1);
    put16(file, 2);
    put32(file, 48'000);
    put32(file, 48'000 * 4);
    put16(file, 4);
    put16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

/// The samples of a WAV file's data chunk.
std::vector<std::int16_t> wavSamples(const Bytes& file) {
    // Chunks start after the 12 bytes of RIFF, length and WAVE. Walking them by length is needed
    // because a writer may put other chunks before the data.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t length = opusLittle32(file, at + 4);
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
            std::vector<std::int16_t> samples;
            // Both bounds matter: a stated length that runs past the file stops at the file's end,
            // and an odd last byte is dropped.
            for (std::size_t index = at + 8; index + 1 < at + 8 + length && index + 1 < file.size(); index += 2) {
                samples.push_back(static_cast<std::int16_t>(file[index] | file[index + 1] << 8));
            }
            return samples;
        }
        // RIFF pads a chunk of odd length with one byte that its length leaves out, so a length of
        // 5 advances 8 + 5 + 1.
        at += 8 + length + (length & 1U);
    }
    return {};
}

/// The packets of an Ogg stream, in order (the Opus head and tags first).
std::vector<Bytes> oggPackets(const Bytes& file) {
    std::vector<Bytes> packets;
    // Lives across pages, since a packet may begin on one page and end on the next.
    Bytes current;
    std::size_t at = 0;
    while (at + 27 <= file.size() && file[at] == 'O' && file[at + 1] == 'g' && file[at + 2] == 'g' && file[at + 3] == 'S') {
        // Byte 26 of the 27-byte page header counts the lacing values that follow it; the page's
        // body starts after them.
        const std::size_t segments = file[at + 26];
        std::size_t body = at + 27 + segments;
        for (std::size_t segment = 0; segment < segments; ++segment) {
            const std::size_t lacing = file[at + 27 + segment];
            current.insert(current.end(), file.begin() + static_cast<std::ptrdiff_t>(body),
                           file.begin() + static_cast<std::ptrdiff_t>(body + lacing));
            body += lacing;
            // A lacing value of 255 means the packet goes on, and a smaller one ends it. A packet
            // of 600 bytes is laced 255, 255, 90, and one of 510 bytes needs a closing 0.
            if (lacing < 255) {
                packets.push_back(std::move(current));
                // A moved-from vector has no specified contents, so it is emptied before the next
                // packet is gathered.
                current.clear();
            }
        }
        at = body;
    }
    return packets;
}

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(OpusSoundDecoder, DecodesWhatTheReferenceEncoderMadeAsTheReferenceDecoderDoes) {
    if (!runs("command -v opusenc") || !runs("command -v opusdec")) {
        GTEST_SKIP() << "opus-tools (opusenc, opusdec) are not installed";
    }
    // The process id keeps test processes running side by side out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("orvane-opus-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    writeToneWav(folder / "tone.wav", 48'000 / 2);
    ASSERT_TRUE(runs("opusenc --quiet '" + (folder / "tone.wav").string() + "' '" + (folder / "tone.opus").string() + "'"));
    ASSERT_TRUE(runs("opusdec --quiet --rate 48000 --no-dither '" + (folder / "tone.opus").string() + "' '" +
                     (folder / "reference.wav").string() + "'"));
    const std::vector<std::int16_t> reference = wavSamples(readWholeFile(folder / "reference.wav"));
    const std::vector<Bytes> packets = oggPackets(readWholeFile(folder / "tone.opus"));
    fs::remove_all(folder);
    ASSERT_GT(packets.size(), 3U);
    ASSERT_EQ(std::string(packets[0].begin(), packets[0].begin() + 8), "OpusHead");
    // The head stores the pre-skip, in frames, as a little-endian 16-bit number at bytes 10 and
    // 11.
    const std::size_t preSkip = packets[0][10] | packets[0][11] << 8;

    OpusSoundDecoder decoder;
    decoder.prepare(SoundFormat::wire);
    std::vector<std::int16_t> decoded;
    // Room for 2880 stereo frames of 4 bytes, which is 60 ms at 48 kHz.
    Bytes destination(2880 * 4);
    for (std::size_t index = 2; index < packets.size(); ++index) {
        const Bytes& packet = packets[index];
        const int frames = opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), 48'000);
        ASSERT_GT(frames, 0);
        ASSERT_TRUE(decoder.decode(packet, frames, destination));
        for (int sample = 0; sample < frames * 2; ++sample) {
            decoded.push_back(static_cast<std::int16_t>(destination[2 * sample] | destination[2 * sample + 1] << 8));
        }
    }
    ASSERT_GT(decoded.size(), preSkip * 2);
    // The reference decoder has already dropped the pre-skip, so it goes here too, or the two
    // would be out of step. It counts frames, hence two samples for each.
    decoded.erase(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(preSkip * 2));
    const std::size_t compared = std::min(decoded.size(), reference.size());
    // Half a second of stereo is 48000 samples; this floor keeps a nearly empty result from
    // passing.
    ASSERT_GT(compared, 40'000U);
    int largestDifference = 0;
    for (std::size_t index = 0; index < compared; ++index) {
        largestDifference = std::max(largestDifference, std::abs(decoded[index] - reference[index]));
    }
    // Both decode the same packets; only the last rounding to 16 bits may differ.
    EXPECT_LE(largestDifference, 1);
}

TEST(OpusSoundDecoder, RefusesPacketsOfAnotherLengthAndFormatsOpusCannotMake) {
    OpusSoundDecoder decoder;
    Bytes destination(2880 * 4, 0xAB);
    // 0xFC announces a 20 ms packet, which is 960 frames, so the stated length is right and the
    // missing preparation is the reason for the refusal.
    EXPECT_FALSE(decoder.decode(Bytes{0xFC, 0xFF, 0xFE}, 960, destination)); // not prepared
    EXPECT_THROW(decoder.prepare(SoundFormat{44'100, 2}), SoundDecoderFailure);
    EXPECT_THROW(decoder.prepare(SoundFormat{48'000, 3}), SoundDecoderFailure);
    decoder.prepare(SoundFormat::wire);

    // A 10 ms packet (TOC configuration 0) stated as 20 ms, an empty payload, a destination too small.
    EXPECT_FALSE(decoder.decode(Bytes{0x00}, 960, destination));
    EXPECT_FALSE(decoder.decode(Bytes{}, 960, destination));
    EXPECT_FALSE(decoder.decode(Bytes{0x00}, 480, std::span<std::uint8_t>(destination).first(100)));
    // The fill byte is still there, so the refused calls did not write to the start of the buffer.
    EXPECT_EQ(destination[0], 0xAB);
    // The same one-byte packet is accepted once length and room are right, which shows that the
    // refusals above came from the arguments.
    EXPECT_TRUE(decoder.decode(Bytes{0x00}, 480, destination));
    decoder.reset();
}

} // namespace
} // namespace ov::opus_sound_decoder_test
