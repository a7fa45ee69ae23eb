/*
 * Builds the names, paths and device UIDs of the sound plug-in, with one set for the release
 * flavour and another shared by all other flavours. The paths build on each other, from bundleName
 * through installedPath to stagingPath. The UID constructor and its reverse lookup both take their
 * prefix from uidPrefix, so they stay matched.
 */
#include "core/sound/SoundDeviceNames.h"

#include <fmt/format.h>

namespace ov {

std::string_view SoundDeviceNames::bundleName(BuildFlavour flavour) noexcept {
    return flavour == BuildFlavour::release ? "OrvaneSound.driver" : "OrvaneSound Dev.driver";
}

std::string_view SoundDeviceNames::bundleIdentifier(BuildFlavour flavour) noexcept {
    return flavour == BuildFlavour::release ? "app.orvane.Orvane.SoundDevice" : "app.orvane.Orvane.dev.SoundDevice";
}

// None of the four prefixes begins another, so a UID of one kind or flavour set cannot match the
// prefix of a different one.
std::string_view SoundDeviceNames::uidPrefix(BuildFlavour flavour, SoundDeviceKind kind) noexcept {
    const bool release = flavour == BuildFlavour::release;
    if (kind == SoundDeviceKind::output) {
        return release ? "app.orvane.sound." : "app.orvane.dev.sound.";
    }
    return release ? "app.orvane.microphone." : "app.orvane.dev.microphone.";
}

std::string SoundDeviceNames::installedPath(BuildFlavour flavour) {
    return fmt::format("{}/{}", plugInsFolder, bundleName(flavour));
}

std::string SoundDeviceNames::stagingPath(BuildFlavour flavour) {
    // The suffix follows the whole bundle name, which makes the staging copy a sibling of the
    // installed bundle in the same folder.
    return installedPath(flavour) + std::string(stagingSuffix);
}

std::string SoundDeviceNames::embeddedPath(std::string_view applicationPath) {
    return fmt::format("{}/{}/{}", applicationPath, embeddedFolder, embeddedBundleName);
}

SoundDeviceUID::SoundDeviceUID(const InstallationID& display, SoundDeviceKind kind, BuildFlavour flavour)
    : rawValue(std::string(SoundDeviceNames::uidPrefix(flavour, kind)) + display.uuidString()), kind(kind) {}

std::optional<InstallationID> SoundDeviceUID::display(std::string_view deviceUID, SoundDeviceKind kind,
                                                      BuildFlavour flavour) {
    const std::string_view prefix = SoundDeviceNames::uidPrefix(flavour, kind);
    if (!deviceUID.starts_with(prefix)) {
        return std::nullopt;
    }
    return InstallationID::fromString(deviceUID.substr(prefix.size()));
}

} // namespace ov
