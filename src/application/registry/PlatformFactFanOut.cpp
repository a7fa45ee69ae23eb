#include "application/registry/PlatformFactFanOut.h"

#include <utility>

namespace ov {

namespace {
constexpr LogCategory factsLog = LogCategory::displaySession;
} // namespace

PlatformFactFanOut::PlatformFactFanOut(LogSink& log, DisplaySoundVolume* soundVolume, Tell tell)
    : log_(log), soundVolume_(soundVolume), tell_(std::move(tell)) {}

// GCC 12 takes the cable state, copied whole into the input variant, for one read before it was
// built (a known false positive of -Wmaybe-uninitialized with std::variant).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void PlatformFactFanOut::cableChanged(CableState cable) {
    if (cable == cable_) {
        return;
    }
    cable_ = cable;
    tell_({RoutedSessionInput::CableChanged{cable_}});
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void PlatformFactFanOut::brightnessChanged(std::optional<PanelBrightness> brightness) {
    if (!brightness) {
        if (!brightness_) {
            return;
        }
        log_.info(factsLog, "the panel's brightness cannot be changed");
    } else if (!brightness_) {
        log_.info(factsLog, "the panel's brightness can be changed");
    } else if (brightness_->millionths() == brightness->millionths()) {
        return;
    }
    brightness_ = brightness;
    tell_({RoutedSessionInput::BrightnessChanged{brightness}});
}

void PlatformFactFanOut::soundOutputChanged(SoundOutput output) {
    if (output == soundOutput_) {
        return;
    }
    soundOutput_ = output;
    // The volume holder publishes the volume for the new output; it reaches the sessions through
    // its own follower, after the output.
    if (soundVolume_) {
        soundVolume_->outputChanged(output);
    }
    tell_({RoutedSessionInput::SoundOutputChanged{std::move(output)}});
}

void PlatformFactFanOut::soundVolumeChanged(DisplaySoundVolumeState state) {
    if (state == volume_) {
        return;
    }
    volume_ = state;
    tell_({RoutedSessionInput::SoundVolumeChanged{std::move(state)}});
}

void PlatformFactFanOut::seed(RoutedSessionSeed& seed) const {
    seed.cable = cable_;
    seed.brightness = brightness_;
    seed.soundOutput = soundOutput_;
    seed.soundVolume = volume_;
}

} // namespace ov
