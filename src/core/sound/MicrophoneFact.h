#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/SoundFact.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <optional>
#include <string_view>

namespace ov {

enum class MicrophoneDeviceProgress { installing, updating, installFailed, updateFailed };
template <>
struct EnumTokens<MicrophoneDeviceProgress> {
    static constexpr std::array<std::string_view, 4> tokens{"installing", "updating", "installFailed", "updateFailed"};
};

enum class MicrophoneStartStep { installing, updating, waitingForDevice };
template <>
struct EnumTokens<MicrophoneStartStep> {
    static constexpr std::array<std::string_view, 3> tokens{"installing", "updating", "waitingForDevice"};
};

enum class MicrophoneUnavailableReason { displayNeedsUpdate, displayCannotPlay, noInput, installFailed, updateFailed, failed };
template <>
struct EnumTokens<MicrophoneUnavailableReason> {
    static constexpr std::array<std::string_view, 6> tokens{"displayNeedsUpdate", "displayCannotPlay", "noInput",
                                                            "installFailed",      "updateFailed",      "failed"};
};

/// Everything that decides what a display's microphone control shows.
struct MicrophoneFactInputs {
    SoundDisplayFacts display;
    std::optional<DisplayMicrophoneAvailability> availability;
    SoundPlugInState plugIn;
    std::optional<MicrophoneDeviceProgress> progress;
    bool isSwitchedOn = false;
    /// The computer's default input already is this display's microphone device.
    bool isDefaultInput = false;
    /// Capturing through the device failed.
    bool hasFailed = false;

    bool operator==(const MicrophoneFactInputs&) const = default;
};

/// What a display's microphone control shows.
struct MicrophoneFact {
    enum class Kind { notConnected, off, starting, on, unavailable };

    Kind kind = Kind::off;
    /// The switch's position; meaningful only for `notConnected`.
    bool switchedOn = false;
    /// Meaningful only for `starting`.
    MicrophoneStartStep step = MicrophoneStartStep::installing;
    /// Meaningful only for `unavailable`.
    MicrophoneUnavailableReason reason = MicrophoneUnavailableReason::failed;

    static constexpr MicrophoneFact notConnected(bool isOn) noexcept { return {Kind::notConnected, isOn, {}, {}}; }
    static constexpr MicrophoneFact off() noexcept { return {}; }
    static constexpr MicrophoneFact starting(MicrophoneStartStep step) noexcept {
        return {Kind::starting, false, step, {}};
    }
    static constexpr MicrophoneFact on() noexcept { return {Kind::on, false, {}, {}}; }
    static constexpr MicrophoneFact unavailable(MicrophoneUnavailableReason reason) noexcept {
        return {Kind::unavailable, false, {}, reason};
    }

    /// The first rule that applies, in a fixed order of precedence.
    static MicrophoneFact from(const MicrophoneFactInputs& inputs) noexcept;

    /// The switch position the control shows.
    constexpr bool isOn() const noexcept {
        switch (kind) {
        case Kind::notConnected: return switchedOn;
        case Kind::starting:
        case Kind::on: return true;
        case Kind::off:
        case Kind::unavailable: return false;
        }
        return false;
    }
    /// Whether the user may choose the microphone: not while the display is away or cannot lend
    /// one; a failure that a new attempt may cure leaves it choosable.
    constexpr bool canBeChosen() const noexcept {
        if (kind == Kind::notConnected) {
            return false;
        }
        return kind != Kind::unavailable || (reason != MicrophoneUnavailableReason::displayNeedsUpdate &&
                                             reason != MicrophoneUnavailableReason::displayCannotPlay &&
                                             reason != MicrophoneUnavailableReason::noInput);
    }

    constexpr bool operator==(const MicrophoneFact&) const noexcept = default;
};

/// A delay of the sound engine's voice path.
struct MicrophoneVoiceRule {
    MicrophoneVoiceRule() = delete;
    /// Added to the current instant when the voice path is scheduled to switch back.
    static constexpr TimeSpan switchBackDelay = TimeSpan::seconds(2L);
};

} // namespace ov

template <>
struct std::hash<ov::MicrophoneFactInputs> {
    std::size_t operator()(const ov::MicrophoneFactInputs& i) const noexcept {
        return ov::hashValues(i.display, i.availability, i.plugIn, i.progress, i.isSwitchedOn, i.isDefaultInput,
                              i.hasFailed);
    }
};
template <>
struct std::hash<ov::MicrophoneFact> {
    std::size_t operator()(const ov::MicrophoneFact& f) const noexcept {
        return ov::hashValues(f.kind, f.switchedOn, f.step, f.reason);
    }
};
