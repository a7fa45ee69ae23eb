#pragma once

#include "application/handshake/DisplayHandshake.h"
#include "core/updates/PanelBrightness.h"

#include <optional>
#include <vector>

namespace ov {

/// This machine's standing facts as the session gathered them for one connection, each already
/// read from its port. An absent optional means the port or hub the fact comes from is missing,
/// and its statement is never made.
struct StandingFacts {
    /// Off the console or behind the lock screen (see `countsAsLocked`).
    bool isScreenLocked = false;
    std::optional<PanelBrightness> brightness;
    DisplaySoundState sound;
    DisplayVolumeReport volume;
    struct Microphone {
        DisplayMicrophoneAvailability availability = DisplayMicrophoneAvailability::failed;
        bool holdsPicture = false;
    };
    std::optional<Microphone> microphone;
    struct Camera {
        DisplayCameraAvailability availability;
        bool holdsPicture = false;
    };
    std::optional<Camera> camera;
    std::optional<bool> filesSharing;
    bool isSteppedAway = false;
    struct Wake {
        std::vector<HardwareAddress> addresses;
        std::optional<std::uint16_t> port;
    };
    /// None without a sleep control.
    std::optional<Wake> wake;
    StagePlacement placement = StagePlacement::fullScreen;

    /// The screen counts as locked unless this machine is on the console and its screen is unlocked.
    static constexpr bool countsAsLocked(bool isOnConsole, bool isScreenLocked) noexcept {
        return !isOnConsole || isScreenLocked;
    }
};

/// What the display tells a computer right after its greeting went out, in this fixed order as far
/// as each is made: `lockState`, `brightnessState`, `soundState`, `soundVolumeState`,
/// `microphoneState`, `cameraState`, `filesSharingState`, `sleepNotice` (away), `wakeAddresses`,
/// `stagePresentationState`. Statements the handshake makes are recorded in it as stated; the
/// caller that fails to send one takes it back with `DisplayHandshake::restoreStatement`.
std::vector<wire::ControlMessage> standingStatements(DisplayHandshake& handshake, const StandingFacts& facts);

} // namespace ov
