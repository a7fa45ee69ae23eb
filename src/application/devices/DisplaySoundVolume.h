#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/LockedValue.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundOutput.h"

#include <memory>

namespace ov {

class SoundOutputVolumeControl;

/// What computers are told of this machine's output volume, and the volume the players apply.
struct DisplaySoundVolumeState {
    DisplayVolumeReport report;
    SoundVolume player = SoundVolume::full;

    /// No output, players at full level.
    static DisplaySoundVolumeState silentOutput() { return {DisplayVolumeReport::noOutput(), SoundVolume::full}; }

    bool operator==(const DisplaySoundVolumeState&) const = default;
};

/// The display-wide holder of the playback volume: a computer's request goes to the output device
/// where it can set its level or mute, and is kept by the display for the players otherwise.
///
/// Promises: the state is published only when it changes, and always while the working state's lock
/// is held (so the broadcast's lock is taken inside it, never the other way round); the volume
/// control is called after that lock is released. Usable from any thread.
class DisplaySoundVolume {
public:
    /// `control` is never null: it is the sound server's, shared with its output monitor.
    explicit DisplaySoundVolume(std::shared_ptr<SoundOutputVolumeControl> control);

    DisplaySoundVolumeState state() const;
    /// The state now, then every change (a slow reader skips to the newest).
    AsyncQueue<DisplaySoundVolumeState> states();

    void outputChanged(const SoundOutput& output);
    void request(const SoundVolume& volume);

private:
    struct Working {
        DisplayVolumeKeeper keeper;
        SoundOutput output = SoundOutput::none();
    };

    void publish(const Working& working);

    Broadcast<DisplaySoundVolumeState> states_;
    const std::shared_ptr<SoundOutputVolumeControl> control_;
    LockedValue<Working> working_;
};

} // namespace ov

template <>
struct std::hash<ov::DisplaySoundVolumeState> {
    std::size_t operator()(const ov::DisplaySoundVolumeState& state) const noexcept {
        return ov::hashValues(state.report, state.player);
    }
};
