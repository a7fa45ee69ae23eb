/*
 * Checks how a consent lookup ranks its reasons and how two consents compare. The first test
 * builds one consents value per table row and asks it about two computers, so every row checks a
 * listed computer and an unlisted one. The second test copies a value, compares hashes while the
 * copies are equal, then changes one permission and expects inequality.
 */
#include "application/devices/DeviceConsents.h"

#include <gtest/gtest.h>

namespace ov::device_consents_test {
namespace {

TEST(DeviceConsentsTest, AvailabilityFollowsComputerThenDeviceThenSystem) {
    const auto computer = InstallationID::random();
    const auto stranger = InstallationID::random();
    struct Case {
        std::set<ConsentFeature> device;
        std::set<ConsentFeature> forComputer;
        CameraPermission camera;
        MicrophonePermission microphone;
        ConsentFeature feature;
        ConsentAvailability expected;
    };
    using F = ConsentFeature;
    using A = ConsentAvailability;
    const std::set<F> all{F::sound, F::camera, F::microphone};
    const Case cases[] = {
        {all, all, CameraPermission::granted, MicrophonePermission::granted, F::camera, A::available},
        {all, {}, CameraPermission::granted, MicrophonePermission::granted, F::camera, A::offOnComputer},
        {{}, all, CameraPermission::denied, MicrophonePermission::granted, F::camera, A::turnedOff},  // before denial
        {all, all, CameraPermission::denied, MicrophonePermission::granted, F::camera, A::deniedBySystem},
        {all, all, CameraPermission::notDetermined, MicrophonePermission::granted, F::camera, A::available},
        {all, all, CameraPermission::denied, MicrophonePermission::denied, F::sound, A::available},
        {all, all, CameraPermission::granted, MicrophonePermission::denied, F::microphone, A::deniedBySystem},
    };
    for (const auto& c : cases) {
        // Only `computer` gets an entry in the map. `stranger` therefore has none and must read as
        // offOnComputer in every row, even the third, where the device set is empty and the camera
        // is denied as well.
        DeviceConsents consents{c.device, {{computer, c.forComputer}}, c.camera, c.microphone};
        EXPECT_EQ(consents.availability(c.feature, computer), c.expected);
        EXPECT_EQ(consents.availability(c.feature, stranger), A::offOnComputer);
    }
}

TEST(DeviceConsentsTest, ConsentsDifferingOnlyInAPermissionAreUnequal) {
    DeviceConsents a{{ConsentFeature::sound}, {}, CameraPermission::granted, MicrophonePermission::granted};
    DeviceConsents b = a;
    // Equal values must hash equally, so the hashes are compared before `b` changes.
    EXPECT_EQ(std::hash<DeviceConsents>{}(a), std::hash<DeviceConsents>{}(b));
    b.microphone = MicrophonePermission::denied;
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.availability(ConsentFeature::sound) != ConsentAvailability::available);
}

} // namespace
} // namespace ov::device_consents_test
