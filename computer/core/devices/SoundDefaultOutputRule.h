#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/sound/SoundOutput.h"

#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ov {

/// One snapshot of what decides where the computer's sound plays.
struct SoundRouteFacts {
    SoundOutput defaultOutput = SoundOutput::none();
    /// Displays whose virtual sound device exists in the system now.
    std::set<InstallationID> presentDevices;
    /// Displays whose virtual sound device the computer still publishes.
    std::set<InstallationID> keptDevices;
    std::set<InstallationID> connected;
    /// Displays whose sound switch is on.
    std::set<InstallationID> switchedOn;

    friend bool operator==(const SoundRouteFacts&, const SoundRouteFacts&) = default;
};

/// What the caller is to do, in order.
struct SoundRouteAction {
    struct MakeDefault {
        InstallationID display;
        friend bool operator==(const MakeDefault&, const MakeDefault&) = default;
    };
    struct Restore {
        SoundOutputIdentity output;
        friend bool operator==(const Restore&, const Restore&) = default;
    };
    struct Store {
        InstallationID display;
        bool isOn = false;
        friend bool operator==(const Store&, const Store&) = default;
    };

    std::variant<MakeDefault, Restore, Store> value;

    static SoundRouteAction makeDefault(InstallationID display) { return {MakeDefault{display}}; }
    static SoundRouteAction restore(SoundOutputIdentity output) { return {Restore{std::move(output)}}; }
    static SoundRouteAction store(InstallationID display, bool isOn) { return {Store{display, isOn}}; }

    friend bool operator==(const SoundRouteAction&, const SoundRouteAction&) = default;
};

/// Moves the system's default sound output onto a display's virtual device when its switch is on
/// and it becomes usable, puts the output that was default before back when the display's device
/// goes or its switch is turned off, and keeps at most one display's switch on. Following the
/// user: picking another output while the display's device is still there turns its switch off.
class SoundDefaultOutputRule {
public:
    using Actions = std::vector<SoundRouteAction>;

    Actions observe(SoundRouteFacts facts);
    /// `facts` are those before the change.
    Actions switchTurned(bool on, const InstallationID& display, SoundRouteFacts facts);
    Actions turnAllOff(SoundRouteFacts facts);
    /// Gives the default output back without touching the switches.
    Actions releaseAll(SoundRouteFacts facts);

    /// The output to put back when the sound leaves the displays' devices.
    const std::optional<SoundOutputIdentity>& replaced() const noexcept { return replaced_; }

    friend bool operator==(const SoundDefaultOutputRule&, const SoundDefaultOutputRule&) = default;

private:
    static void switchOn(const InstallationID& display, SoundRouteFacts& facts, Actions& actions);
    void follow(const SoundOutput& from, SoundRouteFacts& facts, Actions& actions);
    void restoreIfOnDisplay(const SoundRouteFacts& facts, Actions& actions);

    std::optional<SoundOutputIdentity> replaced_;
    std::optional<SoundRouteFacts> last_;
};

} // namespace ov
