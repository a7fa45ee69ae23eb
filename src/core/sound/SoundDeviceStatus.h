#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/peer/AppVersion.h"
#include "core/peer/BuildFlavour.h"
#include "core/sound/SoundFact.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// A change to the sound plug-in a user may ask for.
enum class SoundDeviceChange { install, update, remove };
template <>
struct EnumTokens<SoundDeviceChange> {
    static constexpr std::array<std::string_view, 3> tokens{"install", "update", "remove"};
};
OV_DECLARE_STORED_ENUM(SoundDeviceChange);

enum class SoundDeviceChangeFailure { cancelled, failed, damaged };
template <>
struct EnumTokens<SoundDeviceChangeFailure> {
    static constexpr std::array<std::string_view, 3> tokens{"cancelled", "failed", "damaged"};
};
OV_DECLARE_STORED_ENUM(SoundDeviceChangeFailure);

/// The installation status of the sound plug-in.
enum class SoundDeviceStatus { notInstalled, installed, needsUpdate, changing };
template <>
struct EnumTokens<SoundDeviceStatus> {
    static constexpr std::array<std::string_view, 4> tokens{"notInstalled", "installed", "needsUpdate", "changing"};
};

/// The status from the installed plug-in's version, that of the copy inside the application and
/// the running plug-in's state; a change in progress wins.
SoundDeviceStatus soundDeviceStatus(const std::optional<AppVersion>& installedVersion, const AppVersion& bundledVersion,
                                    const SoundPlugInState& plugIn, bool isChanging);

/// The changes a user may ask for in a status, in the order they are offered.
std::vector<SoundDeviceChange> offeredChanges(SoundDeviceStatus status);

/// A copy into place by way of a staging path.
struct SoundDeviceCopy {
    std::string source;
    std::string staging;
    std::string destination;
    bool operator==(const SoundDeviceCopy&) const = default;
};

/// The file operations that carry out one change; another component performs them.
struct SoundDevicePlan {
    SoundDeviceChange change = SoundDeviceChange::install;
    /// For install and update; for remove only `destination` is set, the installed path.
    SoundDeviceCopy copy;

    const std::string& installedPath() const noexcept { return copy.destination; }

    static SoundDevicePlan make(SoundDeviceChange change, std::string_view applicationPath, BuildFlavour flavour);

    bool operator==(const SoundDevicePlan&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceCopy> {
    std::size_t operator()(const ov::SoundDeviceCopy& c) const noexcept {
        return ov::hashValues(c.source, c.staging, c.destination);
    }
};
template <>
struct std::hash<ov::SoundDevicePlan> {
    std::size_t operator()(const ov::SoundDevicePlan& p) const noexcept { return ov::hashValues(p.change, p.copy); }
};
