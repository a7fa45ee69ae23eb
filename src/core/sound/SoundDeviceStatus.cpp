/*
 * Derives the plug-in's status from versions and live state, lists the changes that status allows,
 * and turns a chosen change into the paths it works on. These functions only compute values;
 * carrying out the plan is left to the caller.
 */
#include "core/sound/SoundDeviceStatus.h"

#include "core/common/StoredForm.h"
#include "core/sound/SoundDeviceNames.h"

namespace ov {

OV_DEFINE_STORED_ENUM(SoundDeviceChange)
OV_DEFINE_STORED_ENUM(SoundDeviceChangeFailure)

SoundDeviceStatus soundDeviceStatus(const std::optional<AppVersion>& installedVersion, const AppVersion& bundledVersion,
                                    const SoundPlugInState& plugIn, bool isChanging) {
    // Tested before the versions, so offeredChanges gives an empty list for as long as a change is
    // running.
    if (isChanging) {
        return SoundDeviceStatus::changing;
    }
    if (!installedVersion) {
        return SoundDeviceStatus::notInstalled;
    }
    // Marketing versions compare without trailing zero components; build numbers exactly.
    if (*installedVersion != bundledVersion) {
        // Any difference counts, so an installed version newer than the bundled one also lands
        // here.
        return SoundDeviceStatus::needsUpdate;
    }
    return plugIn.needsUpdate() ? SoundDeviceStatus::needsUpdate : SoundDeviceStatus::installed;
}

std::vector<SoundDeviceChange> offeredChanges(SoundDeviceStatus status) {
    switch (status) {
    case SoundDeviceStatus::notInstalled: return {SoundDeviceChange::install};
    case SoundDeviceStatus::installed: return {SoundDeviceChange::remove};
    case SoundDeviceStatus::needsUpdate: return {SoundDeviceChange::update, SoundDeviceChange::remove};
    case SoundDeviceStatus::changing: return {};
    }
    return {};
}

SoundDevicePlan SoundDevicePlan::make(SoundDeviceChange change, std::string_view applicationPath,
                                      BuildFlavour flavour) {
    if (change == SoundDeviceChange::remove) {
        return {change, SoundDeviceCopy{{}, {}, SoundDeviceNames::installedPath(flavour)}};
    }
    // Install and update get the same three paths and differ only in the change recorded; a
    // removal fills in the installed path alone.
    return {change, SoundDeviceCopy{SoundDeviceNames::embeddedPath(applicationPath),
                                    SoundDeviceNames::stagingPath(flavour), SoundDeviceNames::installedPath(flavour)}};
}

} // namespace ov
