/*
 * Pins down how remote device settings are read from stored JSON and how a remote screen list is
 * accepted or refused. Settings start from the standard values, take over whichever stored entries
 * make sense and are written back in a form that reads as the same value. Pointer mode and
 * passcode answers combine the stored choice with the device or unlock method asked about. Screen
 * lists come only from a checked factory, so a failed check yields no list at all.
 */
#include "core/common/StoredForm.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/session/RemoteScreenList.h"

#include <gtest/gtest.h>

namespace ov::remote_values_test {
namespace {

TEST(RemoteDeviceSettingsTest, TolerantReadingAndDefaults) {
    EXPECT_EQ(stored::read<RemoteDeviceSettings>(nlohmann::json::object()), RemoteDeviceSettings::standard());
    // Each entry is judged alone: "yes" is no boolean and "hover" no known mode, so both fall back
    // while quality and name are still taken.
    const nlohmann::json stored{{"screen.keepsOn", "yes"}, {"quality.default", "high"}, {"device.name", "Pad"},
                                {"unknown.key", 3}, {"pointer.mode", "hover"}};
    const auto read = stored::read<RemoteDeviceSettings>(stored);
    EXPECT_TRUE(read.keepsScreenOn);
    EXPECT_EQ(read.defaultQuality, QualityLevel::high);
    EXPECT_EQ(read.name, "Pad");
    EXPECT_EQ(read.pointerMode, std::nullopt);
    // Tolerance covers entries only; a stored value that is not an object throws.
    EXPECT_ANY_THROW(stored::read<RemoteDeviceSettings>(nlohmann::json("settings")));

    auto changed = RemoteDeviceSettings::standard();
    changed.allowsPasscode = false;
    changed.pinchTarget = PinchTarget::computer;
    const nlohmann::json written = changed;
    // Unset optional values are left out, and a missing key reads as unset again, which keeps the
    // round trip equal.
    EXPECT_FALSE(written.contains("device.name"));
    EXPECT_FALSE(written.contains("pointer.mode"));
    EXPECT_EQ(stored::read<RemoteDeviceSettings>(written), changed);
}

TEST(RemoteDeviceSettingsTest, PointerModeAndPasscodeFallBackByDevice) {
    auto settings = RemoteDeviceSettings::standard();
    // With no stored mode the default depends on the device; an applied change then overrides it.
    EXPECT_EQ(settings.pointerModeOn(DeviceKind::iPhone), TouchMode::trackpad);
    EXPECT_EQ(settings.pointerModeOn(DeviceKind::iPad), TouchMode::direct);
    RemoteSettingChange{RemoteSettingChange::PointerMode{TouchMode::direct}}.apply(settings);
    EXPECT_EQ(settings.pointerModeOn(DeviceKind::iPhone), TouchMode::direct);
    EXPECT_FALSE(RemoteDeviceSettings::standard().allowsPasscodeWith(OwnerPresenceMethod::fingerprint));
    EXPECT_TRUE(RemoteDeviceSettings::standard().allowsPasscodeWith(OwnerPresenceMethod::noLock));
    // An explicit no wins even for the method that allowed the passcode by default.
    settings.allowsPasscode = false;
    EXPECT_FALSE(settings.allowsPasscodeWith(OwnerPresenceMethod::noLock));
}

// Ids run from 1 to count, so a shown id above count is known to be absent.
std::vector<RemoteScreen> screens(int count) {
    std::vector<RemoteScreen> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(RemoteScreen{static_cast<std::uint32_t>(i + 1), "Screen", {}, PixelSize{1920, 1080},
                                    RemoteScreenKind::external, i == 0});
    }
    return list;
}

TEST(RemoteScreenListTest, ValidatesSizeIdsAndShownScreen) {
    // Sixteen screens is the upper limit, and 16 is also the last valid id here.
    EXPECT_TRUE(RemoteScreenList::make(screens(16), 16, RemoteScreenCause::start));
    EXPECT_FALSE(RemoteScreenList::make(screens(17), 1, RemoteScreenCause::start));
    EXPECT_FALSE(RemoteScreenList::make({}, 1, RemoteScreenCause::start));
    auto twins = screens(3);
    // The ids become 1, 2, 1; the duplicate alone makes the list invalid, since the shown id 1
    // exists.
    twins[2].id = 1;
    EXPECT_FALSE(RemoteScreenList::make(twins, 1, RemoteScreenCause::chosen));
    EXPECT_FALSE(RemoteScreenList::make(screens(3), 9, RemoteScreenCause::chosen));
    const auto list = RemoteScreenList::make(screens(3), 2, RemoteScreenCause::pointer);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->shown(), 2U);
    EXPECT_EQ(list->screens().size(), 3U);
}

} // namespace
} // namespace ov::remote_values_test
