#pragma once

#include "computer/core/devices/AdjustmentPacing.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundVolume.h"

#include <deque>
#include <optional>

namespace ov {

/// Keeps the volume of a display's output and of its virtual sound device on this computer in
/// step: agrees on a starting volume, writes the display's volume onto the device, sends the
/// user's changes on this computer to the display, tells the device's reports of its own writes
/// (echoes) from the user's changes, and asks the device for unity gain while the display
/// handles the volume itself.
class SoundVolumeFollower {
public:
    static constexpr std::size_t echoLimit = 4;

    struct Actions {
        /// Ask the device to pass sound at unity gain, or not.
        std::optional<bool> passesUnity;
        /// Write this volume to the device.
        std::optional<SoundVolume> write;
        /// Send this volume to the display.
        std::optional<SoundVolume> send;

        friend bool operator==(const Actions&, const Actions&) = default;
    };

    Actions observe(const std::optional<DisplayVolumeReport>& report, const std::optional<SoundVolume>& device,
                    std::optional<bool> passesUnity, bool isConnected, MonotonicInstant now);
    /// The last write did not reach the device.
    void writeFailed() noexcept;
    /// The unity request failed; it is made again.
    void unityFailed() noexcept { askedUnity_.reset(); }
    /// When the follower needs its next observation even if no fact changes.
    std::optional<MonotonicInstant> nextWake() const noexcept;

    bool isConfirmed() const noexcept { return isConfirmed_; }
    std::size_t echoCount() const noexcept { return echoes_.size(); }

    friend bool operator==(const SoundVolumeFollower&, const SoundVolumeFollower&) = default;

private:
    struct Settable {
        bool level = false;
        bool mute = false;
        friend bool operator==(const Settable&, const Settable&) = default;
    };

    void resetAgreement();
    /// The device changed to `device`: an echo of one of the follower's writes (that and every
    /// older one forgotten), else a change of the person's own, which the computer is to follow.
    void heardDevice(const SoundVolume& device);
    /// What to write to the device so it matches the display's volume: none where it matches, the
    /// write is on its way, or the person's change is being sent to the display.
    std::optional<SoundVolume> deviceWrite(const DisplayOutputVolume& output, const SoundVolume& device);

    AdjustmentPacing<SoundVolume> pacing_;
    std::optional<SoundVolume> device_;
    std::optional<SoundVolume> written_;
    std::deque<SoundVolume> echoes_;
    bool isConfirmed_ = false;
    std::optional<SoundVolume> start_;
    std::optional<Settable> settable_;
    std::optional<SoundVolume> wanted_;
    std::optional<bool> askedUnity_;
};

} // namespace ov
