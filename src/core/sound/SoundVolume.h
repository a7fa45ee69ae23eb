#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>
#include <string>

namespace ov {

/// A volume in millionths (0…1,000,000) with a mute flag, as the wire carries it.
class SoundVolume {
public:
    static constexpr std::uint32_t unit = 1'000'000;
    static constexpr std::uint32_t tolerance = 31'250;
    static const SoundVolume full;

    constexpr SoundVolume() noexcept = default;
    /// Capped at `unit`.
    constexpr SoundVolume(std::uint32_t levelMillionths, bool isMuted) noexcept
        : levelMillionths_(levelMillionths > unit ? unit : levelMillionths), isMuted_(isMuted) {}
    /// Rounded to the nearest millionth, halves away from zero; negative or not-a-number gives 0.
    static SoundVolume fromScalar(double scalar, bool isMuted) noexcept;

    constexpr std::uint32_t levelMillionths() const noexcept { return levelMillionths_; }
    constexpr bool isMuted() const noexcept { return isMuted_; }
    constexpr double scalar() const noexcept { return static_cast<double>(levelMillionths_) / unit; }
    constexpr bool isSilent() const noexcept { return levelMillionths_ == 0 || isMuted_; }
    /// Levels closer than 3.125 % and the same mute flag.
    constexpr bool matches(const SoundVolume& other) const noexcept {
        const std::uint32_t difference = levelMillionths_ > other.levelMillionths_
                                             ? levelMillionths_ - other.levelMillionths_
                                             : other.levelMillionths_ - levelMillionths_;
        return difference < tolerance && isMuted_ == other.isMuted_;
    }
    /// Whole percent, " %", and ", muted" when muted: "75 %, muted".
    std::string description() const;

    constexpr SoundVolume withLevel(std::uint32_t level) const noexcept { return {level, isMuted_}; }
    constexpr SoundVolume withMute(bool muted) const noexcept { return {levelMillionths_, muted}; }

    friend constexpr bool operator==(const SoundVolume&, const SoundVolume&) = default;

private:
    std::uint32_t levelMillionths_ = 0;
    bool isMuted_ = false;
};

inline constexpr SoundVolume SoundVolume::full{SoundVolume::unit, false};

} // namespace ov

template <>
struct std::hash<ov::SoundVolume> {
    std::size_t operator()(const ov::SoundVolume& v) const noexcept { return ov::hashValues(v.levelMillionths(), v.isMuted()); }
};
