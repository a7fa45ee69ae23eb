#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>
#include "core/common/HashCombine.h"
#include "core/sound/SoundOutput.h"
#include "core/sound/SoundOutputClass.h"

#include <array>
#include <string_view>

namespace ov {

/// Whether the display can play a computer's sound; also the wire's playback tokens.
enum class DisplaySoundAvailability { ready, noOutput, failed, turnedOff };

template <>
struct EnumTokens<DisplaySoundAvailability> {
    static constexpr std::array<std::string_view, 4> tokens{"ready", "noOutput", "failed", "turnedOff"};
};
OV_DECLARE_STORED_ENUM(DisplaySoundAvailability);

/// The sound state the display tells a computer.
struct DisplaySoundState {
    DisplaySoundAvailability availability = DisplaySoundAvailability::noOutput;
    SoundOutputClass outputClass = SoundOutputClass::other;
    bool isMuted = false;

    /// Never `turnedOff`; the product's own virtual device is told as `other`; a silent level counts
    /// as muted.
    static DisplaySoundState from(const SoundOutput& output, bool playerFailed) noexcept {
        const auto& facts = output.facts();
        if (!facts) {
            return {DisplaySoundAvailability::noOutput, SoundOutputClass::other, false};
        }
        return {playerFailed ? DisplaySoundAvailability::failed : DisplaySoundAvailability::ready,
                facts->outputClass == SoundOutputClass::ours ? SoundOutputClass::other : facts->outputClass,
                facts->isMuted || (facts->level && facts->level->isSilent())};
    }

    friend constexpr bool operator==(const DisplaySoundState&, const DisplaySoundState&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplaySoundAvailability> : ov::TokenHash<ov::DisplaySoundAvailability> {};
template <>
struct std::hash<ov::DisplaySoundState> {
    std::size_t operator()(const ov::DisplaySoundState& s) const noexcept {
        return ov::hashValues(s.availability, s.outputClass, s.isMuted);
    }
};
