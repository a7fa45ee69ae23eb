#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/BuildFlavour.h"
#include "core/sound/SoundDeviceUID.h"
#include "core/sound/SoundFact.h"
#include "core/time/TimeSpan.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

/// One virtual sound device the sound plug-in is to publish.
struct SoundDeviceRequest {
    InstallationID display;
    SoundDeviceUID uid;
    std::string name;

    friend bool operator==(const SoundDeviceRequest&, const SoundDeviceRequest&) = default;
};

/// Which virtual output and microphone devices the sound plug-in publishes, one of each per
/// display, under which identifiers and names, and whether a display's sound and microphone
/// streams run. A reconnecting display keeps its devices but streams nothing.
struct SoundDevicePolicy {
    SoundDevicePolicy() = delete;

    /// A device still counts as running this long after its I/O stopped.
    static constexpr TimeSpan ioStopGrace = TimeSpan::milliseconds(500L);

    static bool wantsDevice(const SoundDisplayFacts& facts) noexcept;
    static bool streams(const SoundDisplayFacts& facts, bool isDeviceIORunning) noexcept;
    static bool streamsMicrophone(const SoundDisplayFacts& facts, bool isDeviceIORunning) noexcept;

    /// Output devices, in the order of their identifiers; none off the console or without a usable plug-in.
    static std::vector<SoundDeviceRequest> devices(const std::vector<SoundDisplayFacts>& displays, bool isOnConsole,
                                                   const SoundPlugInState& plugIn, BuildFlavour flavour);
    /// Microphones of the displays with an output device that share their microphone.
    static std::vector<SoundDeviceRequest> microphones(const std::vector<SoundDisplayFacts>& displays, bool isOnConsole,
                                                       const SoundPlugInState& plugIn, BuildFlavour flavour);

    /// Every display's device name, cleaned; displays of one name are told apart as "Studio",
    /// "Studio (2)", "Studio (3)" in the order of their identifier text. All given displays take
    /// part, wanted or not.
    static std::unordered_map<InstallationID, std::string> deviceNames(const std::vector<SoundDisplayFacts>& displays);
    static std::unordered_map<InstallationID, std::string>
    deviceNames(const std::vector<std::pair<InstallationID, std::string>>& names);
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceRequest> {
    std::size_t operator()(const ov::SoundDeviceRequest& r) const noexcept {
        return ov::hashValues(r.display, r.uid, r.name);
    }
};
