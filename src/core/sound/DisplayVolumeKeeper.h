#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundOutput.h"
#include "core/sound/SoundVolume.h"

#include <optional>

namespace ov {

/// The volume reported for the output device, with which parts of it the device can set itself.
struct DisplayOutputVolume {
    SoundVolume volume;
    bool canSetLevel = false;
    bool canSetMute = false;

    friend constexpr bool operator==(const DisplayOutputVolume&, const DisplayOutputVolume&) = default;
};

/// The volume told to computers: the output's, or no output.
struct DisplayVolumeReport {
    std::optional<DisplayOutputVolume> output;

    static constexpr DisplayVolumeReport noOutput() noexcept { return {}; }
    std::optional<SoundVolume> volume() const noexcept {
        return output ? std::optional<SoundVolume>(output->volume) : std::nullopt;
    }

    friend constexpr bool operator==(const DisplayVolumeReport&, const DisplayVolumeReport&) = default;
};

/// Splits a computer's volume requests between the output device (what it can set) and the
/// player's own gain (the rest); the own gain belongs to one device and returns to full when the
/// device changes or goes away.
struct DisplayVolumeKeeper {
    std::optional<SoundOutputIdentity> output;
    SoundVolume own = SoundVolume::full;

    void outputChanged(const SoundOutput& to);
    /// True when the device must be asked as well.
    bool request(const SoundVolume& volume, const SoundOutput& on);
    DisplayVolumeReport report(const SoundOutput& output) const noexcept;
    SoundVolume playerVolume(const SoundOutput& output) const noexcept;

    friend bool operator==(const DisplayVolumeKeeper&, const DisplayVolumeKeeper&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayOutputVolume> {
    std::size_t operator()(const ov::DisplayOutputVolume& v) const noexcept {
        return ov::hashValues(v.volume, v.canSetLevel, v.canSetMute);
    }
};
template <>
struct std::hash<ov::DisplayVolumeReport> {
    std::size_t operator()(const ov::DisplayVolumeReport& r) const noexcept { return ov::hashValues(r.output); }
};
template <>
struct std::hash<ov::DisplayVolumeKeeper> {
    std::size_t operator()(const ov::DisplayVolumeKeeper& k) const noexcept { return ov::hashValues(k.output, k.own); }
};
