#pragma once

#include "application/devices/DisplaySoundVolume.h"
#include "application/registry/RoutedSession.h"
#include "core/link/CableState.h"
#include "core/logging/LogSink.h"
#include "core/sound/SoundOutput.h"
#include "core/updates/PanelBrightness.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

/// The platform facts every session of the registry is told and starts from: the cable, the
/// panel's brightness, this machine's sound output and the display's volume.
///
/// Promises: a fact reaches every session (through `tell`) only when it differs from the one last
/// told; a new session is seeded with the facts last learnt, so no session misses a change made
/// before it existed. Not thread-safe: the registry calls it on its strand, and `tell` runs there.
class PlatformFactFanOut {
public:
    /// Hands one input to every session there is now.
    using Tell = std::function<void(const RoutedSessionInput&)>;

    /// `soundVolume`, when present, is told of every output change before the sessions are; it is
    /// nullable as the registry's. `log` and `soundVolume` are the registry's own and outlive this.
    PlatformFactFanOut(LogSink& log, DisplaySoundVolume* soundVolume, Tell tell);

    /// The cable as read at start, told to no one: no session exists yet.
    void startFrom(CableState cable) { cable_ = cable; }

    void cableChanged(CableState cable);
    void brightnessChanged(std::optional<PanelBrightness> brightness);
    void soundOutputChanged(SoundOutput output);
    void soundVolumeChanged(DisplaySoundVolumeState state);

    /// Fills the facts of a session about to be made.
    void seed(RoutedSessionSeed& seed) const;

private:
    LogSink& log_;
    DisplaySoundVolume* soundVolume_;
    Tell tell_;
    CableState cable_ = CableState::unknown();
    std::optional<PanelBrightness> brightness_;
    SoundOutput soundOutput_ = SoundOutput::none();
    DisplaySoundVolumeState volume_ = DisplaySoundVolumeState::silentOutput();
};

} // namespace ov
