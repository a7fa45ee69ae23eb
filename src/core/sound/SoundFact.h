/*
 * Holds the value types behind a display's sound control. Display facts, plug-in state, install
 * progress and switch flags are gathered in SoundFactInputs, which SoundFact::from turns into a
 * single SoundFact. The types are plain values with equality and hashes, so states can be compared
 * or used as keys. Fields that do not apply to a state hold fixed filler values when the factory
 * functions build it.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/sound/DisplaySoundState.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

enum class SoundDisplayPresence { connected, reconnecting, absent };
// The tokens stand in the order of the enumerators; keep both lists in step when adding a value.
template <>
struct EnumTokens<SoundDisplayPresence> {
    static constexpr std::array<std::string_view, 3> tokens{"connected", "reconnecting", "absent"};
};

/// What is known of one display, for its sound control.
struct SoundDisplayFacts {
    InstallationID display;
    std::string name;
    SoundDisplayPresence presence = SoundDisplayPresence::absent;
    bool sharesSound = false;
    // Empty when no state is known, which canPlay treats as unable to play.
    std::optional<DisplaySoundState> soundState;
    bool sharesMicrophone = false;

    // Needs all three: shared sound, a known state, and availability equal to ready. The optional
    // is tested before it is read.
    bool canPlay() const noexcept {
        return sharesSound && soundState && soundState->availability == DisplaySoundAvailability::ready;
    }
    bool operator==(const SoundDisplayFacts&) const = default;
};

/// The version of the hand-over between the application and its sound plug-in.
struct SoundHandOverVersion {
    // The default 0 lies below the understood range, so a version that was never set is not
    // understood.
    std::int64_t number = 0;

    // Only declared here, because the struct is still incomplete inside its own body; the
    // constexpr definitions follow it.
    static const SoundHandOverVersion current;
    static const SoundHandOverVersion microphone;
    /// The versions this application understands, for sound and for the microphone.
    static constexpr std::int64_t understoodLowest = 1;
    // Lowest and highest are inclusive and both 1 now, so 0 and 2 are both rejected. When raising
    // current, keep it within this range.
    static constexpr std::int64_t understoodHighest = 1;
    static constexpr std::int64_t understoodMicrophoneLowest = 1;
    static constexpr std::int64_t understoodMicrophoneHighest = 1;

    constexpr bool isUnderstood() const noexcept { return number >= understoodLowest && number <= understoodHighest; }
    constexpr bool isUnderstoodMicrophone() const noexcept {
        return number >= understoodMicrophoneLowest && number <= understoodMicrophoneHighest;
    }
    constexpr bool operator==(const SoundHandOverVersion&) const noexcept = default;
};
inline constexpr SoundHandOverVersion SoundHandOverVersion::current{1};
inline constexpr SoundHandOverVersion SoundHandOverVersion::microphone{1};

/// The state of the computer's sound plug-in.
struct SoundPlugInState {
    // An outdated plug-in has no kind of its own: it is loaded with a version that is not
    // understood.
    enum class Kind { loaded, notInstalled };

    Kind kind = Kind::notInstalled;
    /// Meaningful only when loaded; cleared otherwise so that equal states compare equal.
    SoundHandOverVersion version;
    // Empty when the loaded plug-in gives no microphone version, which counts as a microphone that
    // needs an update.
    std::optional<SoundHandOverVersion> microphone;

    static constexpr SoundPlugInState loaded(SoundHandOverVersion version,
                                             std::optional<SoundHandOverVersion> microphone) noexcept {
        return {Kind::loaded, version, microphone};
    }
    // The defaults give version 0 and no microphone version, so nothing remains from an earlier
    // loaded state.
    static constexpr SoundPlugInState notInstalled() noexcept { return {}; }

    constexpr bool isUsable() const noexcept { return kind == Kind::loaded && version.isUnderstood(); }
    // The kind is tested first, so a plug-in that is not installed is neither usable nor outdated,
    // although its version 0 is not understood.
    constexpr bool needsUpdate() const noexcept { return kind == Kind::loaded && !version.isUnderstood(); }
    // The sound version must be understood too: a valid microphone version alone is not enough.
    constexpr bool canUseMicrophone() const noexcept {
        return kind == Kind::loaded && microphone && version.isUnderstood() && microphone->isUnderstoodMicrophone();
    }
    // For a loaded plug-in this is the exact opposite of canUseMicrophone; for one that is not
    // installed both are false.
    constexpr bool microphoneNeedsUpdate() const noexcept {
        return kind == Kind::loaded &&
               (!microphone || !version.isUnderstood() || !microphone->isUnderstoodMicrophone());
    }
    constexpr bool operator==(const SoundPlugInState&) const noexcept = default;
};

enum class SoundInstallProgress { installing, failed };
template <>
struct EnumTokens<SoundInstallProgress> {
    static constexpr std::array<std::string_view, 2> tokens{"installing", "failed"};
};

enum class SoundStartStep { installing, waitingForDevice };
template <>
struct EnumTokens<SoundStartStep> {
    static constexpr std::array<std::string_view, 2> tokens{"installing", "waitingForDevice"};
};

// The first two reasons concern the display, the next two the plug-in, and the last a playing
// failure.
enum class SoundUnavailableReason { displayNeedsUpdate, displayCannotPlay, deviceNeedsUpdate, installFailed, failed };
template <>
struct EnumTokens<SoundUnavailableReason> {
    static constexpr std::array<std::string_view, 5> tokens{"displayNeedsUpdate", "displayCannotPlay",
                                                            "deviceNeedsUpdate", "installFailed", "failed"};
};

/// Everything that decides what a display's sound control shows.
struct SoundFactInputs {
    SoundDisplayFacts display;
    SoundPlugInState plugIn;
    // Empty when no install is running or has failed; both install rules are then skipped.
    std::optional<SoundInstallProgress> install;
    // The user's switch. On its own it leads at most to starting; on also needs the device to be
    // the default output.
    bool isSwitchedOn = false;
    /// The computer's default output already is this display's device.
    bool isDefaultOutput = false;
    /// Playing through the device failed.
    bool hasFailed = false;

    bool operator==(const SoundFactInputs&) const = default;
};

/// What a display's sound control shows.
struct SoundFact {
    enum class Kind { notConnected, off, starting, on, unavailable };

    Kind kind = Kind::off;
    /// The switch's position; meaningful only for `notConnected`.
    bool switchedOn = false;
    /// Meaningful only for `starting`.
    SoundStartStep step = SoundStartStep::installing;
    /// Meaningful only for `unavailable`.
    SoundUnavailableReason reason = SoundUnavailableReason::failed;

    // Unused fields get the same filler in each call, so two results of one kind differ only in
    // the field that matters. Build facts through these functions: setting kind to on by hand
    // leaves reason at failed, which does not equal on().
    static constexpr SoundFact notConnected(bool isOn) noexcept { return {Kind::notConnected, isOn, {}, {}}; }
    static constexpr SoundFact off() noexcept { return {}; }
    static constexpr SoundFact starting(SoundStartStep step) noexcept { return {Kind::starting, false, step, {}}; }
    static constexpr SoundFact on() noexcept { return {Kind::on, false, {}, {}}; }
    static constexpr SoundFact unavailable(SoundUnavailableReason reason) noexcept {
        return {Kind::unavailable, false, {}, reason};
    }

    /// The first rule that applies, in a fixed order of precedence.
    static SoundFact from(const SoundFactInputs& inputs) noexcept;

    /// The switch position the control shows.
    constexpr bool isOn() const noexcept {
        // A switch that is on while sound is unavailable still shows as off; only notConnected
        // keeps the user's position. Starting already shows as on.
        switch (kind) {
        case Kind::notConnected: return switchedOn;
        case Kind::starting:
        case Kind::on: return true;
        case Kind::off:
        case Kind::unavailable: return false;
        }
        // Reached only if kind holds a value outside the enumerators.
        return false;
    }

    constexpr bool operator==(const SoundFact&) const noexcept = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundHandOverVersion> {
    std::size_t operator()(const ov::SoundHandOverVersion& v) const noexcept { return std::hash<std::int64_t>{}(v.number); }
};
template <>
struct std::hash<ov::SoundPlugInState> {
    // Hashes the same fields that equality compares, so equal states get equal hashes; a new field
    // belongs in both.
    std::size_t operator()(const ov::SoundPlugInState& s) const noexcept {
        return ov::hashValues(s.kind, s.version, s.microphone);
    }
};
template <>
struct std::hash<ov::SoundDisplayFacts> {
    std::size_t operator()(const ov::SoundDisplayFacts& f) const noexcept {
        return ov::hashValues(f.display, f.name, f.presence, f.sharesSound, f.soundState, f.sharesMicrophone);
    }
};
template <>
struct std::hash<ov::SoundFactInputs> {
    std::size_t operator()(const ov::SoundFactInputs& i) const noexcept {
        return ov::hashValues(i.display, i.plugIn, i.install, i.isSwitchedOn, i.isDefaultOutput, i.hasFailed);
    }
};
template <>
struct std::hash<ov::SoundFact> {
    // Includes the filler fields, as equality does.
    std::size_t operator()(const ov::SoundFact& f) const noexcept {
        return ov::hashValues(f.kind, f.switchedOn, f.step, f.reason);
    }
};
