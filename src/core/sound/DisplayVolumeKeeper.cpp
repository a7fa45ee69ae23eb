/*
 * Keeps the part of a requested volume that the output device cannot set itself, and works out
 * from it what to report and what gain the player applies. A request first settles which device
 * the kept volume belongs to, then stores only the parts that device lacks. Reporting and player
 * volume read this state without changing it.
 */
#include "core/sound/DisplayVolumeKeeper.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <cmath>

namespace ov {

SoundVolume SoundVolume::fromScalar(double scalar, bool isMuted) noexcept {
    // NaN and negatives become silence, and anything above 1 is capped, before the conversion to
    // an unsigned level.
    if (std::isnan(scalar) || scalar < 0) {
        return {0, isMuted};
    }
    const double capped = scalar > 1 ? 1.0 : scalar;
    return {static_cast<std::uint32_t>(saturatingInt64(capped * unit)), isMuted};
}

std::string SoundVolume::description() const {
    // Integer division rounds down: 257500 millionths print as 25 %.
    return fmt::format("{} %{}", levelMillionths_ / 10'000, isMuted_ ? ", muted" : "");
}

void DisplayVolumeKeeper::outputChanged(const SoundOutput& to) {
    const auto& facts = to.facts();
    if (!facts) {
        if (output) {
            output.reset();
            own = SoundVolume::full;
        }
        return;
    }
    if (output == facts->identity) {
        return;
    }
    output = facts->identity;
    own = SoundVolume::full;
}

bool DisplayVolumeKeeper::request(const SoundVolume& volume, const SoundOutput& on) {
    const auto& facts = on.facts();
    if (!facts) {
        return false;
    }
    // Must run before the kept volume is touched, or a level meant for the previous device would
    // carry over to this one.
    outputChanged(on);
    if (!facts->canSetLevel) {
        own = own.withLevel(volume.levelMillionths());
    }
    if (!facts->canSetMute) {
        own = own.withMute(volume.isMuted());
    }
    return facts->canSetLevel || facts->canSetMute;
}

DisplayVolumeReport DisplayVolumeKeeper::report(const SoundOutput& current) const noexcept {
    const auto& facts = current.facts();
    if (!facts) {
        return DisplayVolumeReport::noOutput();
    }
    std::uint32_t level = own.levelMillionths();
    bool canSetLevel = false;
    // Without any level reading the kept level is reported, though the device may still be
    // settable.
    if (!facts->sliderLevel && !facts->level) {
        canSetLevel = facts->canSetLevel;
    } else if (facts->canSetLevel) {
        const double scalar = facts->sliderLevel ? *facts->sliderLevel : facts->level->scalar();
        level = SoundVolume::fromScalar(scalar, false).levelMillionths();
        canSetLevel = true;
    }
    const bool muted = facts->canSetMute ? facts->isMuted : own.isMuted();
    return DisplayVolumeReport{DisplayOutputVolume{SoundVolume(level, muted), canSetLevel, facts->canSetMute}};
}

SoundVolume DisplayVolumeKeeper::playerVolume(const SoundOutput& current) const noexcept {
    const auto& facts = current.facts();
    if (!facts) {
        return SoundVolume::full;
    }
    // A device that sets its own level gets full gain from the player, so the level is not applied
    // twice.
    const std::uint32_t level = facts->canSetLevel ? SoundVolume::unit : own.levelMillionths();
    return SoundVolume(level, own.isMuted() && !facts->canSetMute);
}

} // namespace ov
