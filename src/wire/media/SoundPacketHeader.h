/*
 * Declares the sound packet header, its flags and sample formats, and the received packet that
 * pairs a header with its payload. A sender fills in the fields and calls one of the writers,
 * which validate before storing; a receiver constructs a packet from a body, which decodes and
 * checks it in one step. The limits declared here are shared by both directions.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

// The numeric values are the format byte on the wire, so they must not be renumbered.
enum class WireSampleFormat : std::uint8_t { signed16LittleEndian = 1, opus = 2 };

/// Silence and discontinuity; other bits travel unchanged.
struct SoundPacketFlags {
    std::uint16_t rawValue = 0;
    static constexpr SoundPacketFlags silence() noexcept { return {1}; }
    static constexpr SoundPacketFlags discontinuity() noexcept { return {2}; }
    // True only when all bits of the argument are set, so an empty argument is always contained.
    constexpr bool contains(SoundPacketFlags o) const noexcept { return (rawValue & o.rawValue) == o.rawValue; }
    constexpr SoundPacketFlags operator|(SoundPacketFlags o) const noexcept { return {static_cast<std::uint16_t>(rawValue | o.rawValue)}; }
    constexpr SoundPacketFlags operator&(SoundPacketFlags o) const noexcept { return {static_cast<std::uint16_t>(rawValue & o.rawValue)}; }
    friend constexpr bool operator==(const SoundPacketFlags&, const SoundPacketFlags&) = default;
};

// Declared ahead because decode returns it, while its full definition needs the complete header
// type.
struct DecodedSoundHeader;

/// The 48-byte header of every sound and microphone packet ("OVSP"), validated before
/// every write and after every read.
struct SoundPacketHeader {
    static constexpr std::size_t encodedLength = 48;
    static constexpr std::size_t maximumEncodedLength = 256;
    // Six envelope bytes plus the 48-byte header.
    static constexpr std::size_t messagePrefixLength = 54;
    static constexpr std::uint8_t maximumChannels = 2;
    static constexpr std::uint32_t minimumSampleRate = 8'000;
    static constexpr std::uint32_t maximumSampleRate = 192'000;
    static constexpr std::uint32_t maximumFrameCount = 4'096;
    static constexpr std::uint32_t maximumReportedLatency = 5'000'000;
    // Equals the longest header plus the largest PCM payload: 256 + 4096 * 2 * 2 = 16640.
    static constexpr std::uint32_t maximumMessageBodyLength = 16'640;
    static constexpr std::uint32_t opusSampleRate = 48'000;
    // At 48,000 samples a second these are frames of 2.5, 5, 10, 20, 40 and 60 ms.
    static constexpr std::array<std::uint32_t, 6> opusFrameCounts{120, 240, 480, 960, 1920, 2880};
    static constexpr std::size_t maximumOpusPayloadLength = 1'276;
    static constexpr std::array<std::uint8_t, 4> magic{'O', 'V', 'S', 'P'};

    WireSampleFormat format = WireSampleFormat::signed16LittleEndian;
    std::uint8_t channels = 2;
    SoundPacketFlags flags;
    std::uint32_t sampleRate = 48'000;
    std::uint32_t generation = 0;
    std::uint32_t sequence = 0;
    std::uint64_t firstFrameIndex = 0;
    std::uint64_t captureTime = 0;
    // The default of 0 fails validation, so this must be set before a header can be written.
    std::uint32_t frameCount = 0;
    std::uint32_t reportedLatency = 0;

    void validate() const;
    /// 0 for silence, the PCM length for PCM, none for a non-silent Opus packet.
    std::optional<std::size_t> sampleLength() const noexcept;
    std::size_t admittedPayloadLength(std::size_t nearest) const noexcept;

    std::array<std::uint8_t, encodedLength> encoded() const;
    std::size_t write(std::span<std::uint8_t> out) const;
    std::array<std::uint8_t, messagePrefixLength> messagePrefix(MessageKind kind, std::optional<std::size_t> payloadLength) const;
    std::size_t writeMessagePrefix(std::span<std::uint8_t> out, MessageKind kind, std::optional<std::size_t> payloadLength) const;

    static DecodedSoundHeader decode(std::span<const std::uint8_t> bytes);

    friend constexpr bool operator==(const SoundPacketHeader&, const SoundPacketHeader&) = default;
};

struct DecodedSoundHeader {
    SoundPacketHeader header;
    // The length stated in the packet, 48 to 256, which is where the payload begins.
    std::size_t encodedLength = 0;
};

/// A received packet: its header and a view of its payload inside the body.
struct SoundPacket {
    SoundPacketHeader header;
    // Borrows from the body passed to the constructor, so that memory must outlive this packet.
    // Empty for a silent packet.
    std::span<const std::uint8_t> samples;

    explicit SoundPacket(std::span<const std::uint8_t> body);
};

}  // namespace ov::wire
