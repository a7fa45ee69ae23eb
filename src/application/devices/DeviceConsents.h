#pragma once

#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/session/ConsentAvailability.h"
#include "core/session/DeviceSettings.h"
#include "ports/system/PermissionPorts.h"

#include <set>
#include <unordered_map>

namespace ov {

/// The consent switches of a device that lends its sound, camera or microphone: one per feature for
/// the device itself and a set of switched-on features per computer, with the system's camera and
/// microphone permissions.
struct DeviceConsents {
    std::set<ConsentFeature> deviceSwitches;
    std::unordered_map<InstallationID, std::set<ConsentFeature>> computerSwitches;
    CameraPermission camera = CameraPermission::notDetermined;
    MicrophonePermission microphone = MicrophonePermission::notDetermined;

    /// Off on the computer first, then off on the device, then denied by the system.
    ConsentAvailability availability(ConsentFeature feature, InstallationID computer) const;
    /// The same judgement for the device alone.
    ConsentAvailability availability(ConsentFeature feature) const;
    bool isTurnedOff(ConsentFeature feature) const { return !deviceSwitches.contains(feature); }
    /// `notDetermined` is never a denial, and sound has no system permission.
    bool isDeniedBySystem(ConsentFeature feature) const;

    bool operator==(const DeviceConsents&) const = default;
};

/// A source of consents the camera and microphone hubs may follow.
class DeviceConsentState {
public:
    virtual ~DeviceConsentState() = default;
    virtual DeviceConsents consents() const = 0;
    /// One value per change.
    virtual AsyncQueue<DeviceConsents> consentUpdates() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::DeviceConsents> {
    std::size_t operator()(const ov::DeviceConsents& consents) const noexcept;
};
