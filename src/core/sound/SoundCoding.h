#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>
#include "core/time/BitRate.h"

#include <array>
#include <string_view>

namespace ov {

/// The two codings of a computer's sound stream.
enum class SoundCoding { pcm16, opus };

template <>
struct EnumTokens<SoundCoding> {
    static constexpr std::array<std::string_view, 2> tokens{"pcm", "opus"};
};
OV_DECLARE_STORED_ENUM(SoundCoding);

/// Per-coding packet sizes and rates. The stream rate adds the 54 bytes of envelope and sound header
/// that every packet carries.
struct SoundCodingFacts {
    SoundCodingFacts() = delete;

    static constexpr int packetOverheadBytes = 54;

    static constexpr int framesPerPacket(SoundCoding coding) noexcept { return coding == SoundCoding::pcm16 ? 240 : 480; }
    static constexpr int maximumPayloadLength(SoundCoding coding) noexcept {
        return coding == SoundCoding::pcm16 ? 960 : 1276;
    }
    static constexpr BitRate bitRate(SoundCoding coding) noexcept {
        return BitRate(coding == SoundCoding::pcm16 ? 1'536'000 : 96'000);
    }
    static constexpr int packetsPerSecond(SoundCoding coding) noexcept { return 48'000 / framesPerPacket(coding); }
    static constexpr BitRate streamRate(SoundCoding coding) noexcept {
        return BitRate(bitRate(coding).bitsPerSecond() + std::int64_t{packetOverheadBytes} * 8 * packetsPerSecond(coding));
    }
};

} // namespace ov

template <>
struct std::hash<ov::SoundCoding> : ov::TokenHash<ov::SoundCoding> {};
