#pragma once

#include "core/peer/BuildFlavour.h"
#include "core/sound/SoundDeviceUID.h"

#include <string>
#include <string_view>

namespace ov {

/// Names and paths of the product's sound plug-in, per build flavour.
struct SoundDeviceNames {
    SoundDeviceNames() = delete;

    static constexpr std::string_view plugInsFolder = "/Library/Audio/Plug-Ins/HAL";
    static constexpr std::string_view embeddedFolder = "Contents/Library/Audio";
    static constexpr std::string_view stagingSuffix = ".staging";
    static constexpr std::string_view embeddedBundleName = "OrvaneSound.driver";

    static std::string_view bundleName(BuildFlavour flavour) noexcept;
    static std::string_view bundleIdentifier(BuildFlavour flavour) noexcept;
    static std::string_view uidPrefix(BuildFlavour flavour, SoundDeviceKind kind) noexcept;
    static std::string installedPath(BuildFlavour flavour);
    static std::string stagingPath(BuildFlavour flavour);
    /// The embedded copy always carries the release name.
    static std::string embeddedPath(std::string_view applicationPath);
};

} // namespace ov
