/*
 * Judges whether a lent feature may be used, checking switches before system permissions, and
 * hashes the whole value from the same fields that its defaulted equality compares.
 */
#include "application/devices/DeviceConsents.h"

#include <algorithm>
#include <vector>

namespace ov {

ConsentAvailability DeviceConsents::availability(ConsentFeature feature, InstallationID computer) const {
    const auto found = computerSwitches.find(computer);
    // A computer without an entry and one whose set lacks the feature both count as off, so a
    // refusal by the device or the system is reported just for a computer that has the feature on.
    if (found == computerSwitches.end() || !found->second.contains(feature)) {
        return ConsentAvailability::offOnComputer;
    }
    return availability(feature);
}

ConsentAvailability DeviceConsents::availability(ConsentFeature feature) const {
    if (isTurnedOff(feature)) {
        return ConsentAvailability::turnedOff;
    }
    if (isDeniedBySystem(feature)) {
        return ConsentAvailability::deniedBySystem;
    }
    return ConsentAvailability::available;
}

bool DeviceConsents::isDeniedBySystem(ConsentFeature feature) const {
    switch (feature) {
    case ConsentFeature::sound:
        return false;
    case ConsentFeature::camera:
        return camera == CameraPermission::denied;
    case ConsentFeature::microphone:
        return microphone == MicrophonePermission::denied;
    }
    return false;
}

} // namespace ov

std::size_t std::hash<ov::DeviceConsents>::operator()(const ov::DeviceConsents& consents) const noexcept {
    std::size_t seed = 0;
    for (const auto feature : consents.deviceSwitches) {
        ov::hashInto(seed, ov::toToken(feature));
    }
    // The map's order is not fixed, so its entries are combined in an order-free way.
    std::size_t computers = 0;
    for (const auto& [computer, features] : consents.computerSwitches) {
        // The features are chained onto the computer's own hash, so which computer holds a feature
        // matters. A computer with an empty set still contributes, since equality tells it apart
        // from an absent one.
        std::size_t entry = std::hash<ov::InstallationID>{}(computer);
        for (const auto feature : features) {
            ov::hashInto(entry, ov::toToken(feature));
        }
        computers ^= entry;
    }
    ov::hashInto(seed, computers);
    ov::hashInto(seed, ov::toToken(consents.camera));
    ov::hashInto(seed, ov::toToken(consents.microphone));
    return seed;
}
