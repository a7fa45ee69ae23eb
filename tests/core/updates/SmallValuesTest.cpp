/*
 * Checks small value types: role availability, the settings style chosen by system version,
 * settings pane tokens, panel brightness and licence acknowledgements. Brightness is held in whole
 * millionths, so its tests deal with rounding on the way in and truncation on the way out. The
 * others are mainly compared for equality or looked up by exact name.
 */
#include "core/updates/ComputerRoleAvailability.h"
#include "core/updates/PanelBrightness.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::small_values_test {
namespace {

TEST(ComputerRoleAvailabilityTest, ReasonsCompareByVersionAndStyleFollowsTheMajorVersion) {
    const auto a = ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::requiresNewerSystem({14, 0, 0}));
    const auto b = ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::requiresNewerSystem({14, 0, 1}));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.isAvailable());
    EXPECT_FALSE(b.isAvailable());
    EXPECT_TRUE(ComputerRoleAvailability::available().isAvailable());
    EXPECT_EQ(settingsAppStyle({12, 7, 5}), SettingsAppStyle::systemPreferences);
    EXPECT_EQ(settingsAppStyle({13, 0, 0}), SettingsAppStyle::systemSettings);
}

TEST(SystemSettingsPaneTest, ReadsExactNamesOnly) {
    EXPECT_EQ(fromToken<SystemSettingsPane>("lockScreen"), SystemSettingsPane::lockScreen);
    EXPECT_FALSE(fromToken<SystemSettingsPane>("LockScreen"));
    // The count changes with every pane added or removed, so this number has to be kept in step
    // with the enumeration.
    EXPECT_EQ(allCases<SystemSettingsPane>().size(), 14u);
    EXPECT_EQ(toToken(SystemSettingsPane::screenRecordingPrivacy), "screenRecordingPrivacy");
}

TEST(PanelBrightnessTest, FractionsRoundAndClamp) {
    struct Case {
        double fraction;
        std::uint32_t millionths;
    };
    // 0.0000005 is half a millionth and rounds up to 1; values outside 0 to 1 clamp, and
    // not-a-number becomes 0.
    const Case cases[] = {{0.5, 500'000},  {0.25, 250'000}, {1.7, 1'000'000}, {-0.2, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0},       {0.0000005, 1},
                          {std::numeric_limits<double>::infinity(), 1'000'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(PanelBrightness::fromFraction(c.fraction).millionths(), c.millionths) << c.fraction;
    }
    EXPECT_EQ(PanelBrightness(2'000'000).millionths(), PanelBrightness::unit);
}

TEST(PanelBrightnessTest, NoticeableChangeAndDescription) {
    // The threshold is 5'000 millionths, half a percent, inclusive and the same in both
    // directions.
    EXPECT_FALSE(PanelBrightness(500'000).differsNoticeably(PanelBrightness(504'999)));
    EXPECT_TRUE(PanelBrightness(500'000).differsNoticeably(PanelBrightness(505'000)));
    EXPECT_TRUE(PanelBrightness(505'000).differsNoticeably(PanelBrightness(500'000)));
    // The percentage is cut off, not rounded: 999'999 / 10'000 gives 99.
    EXPECT_EQ(PanelBrightness(999'999).description(), "99 %");
    EXPECT_EQ(PanelBrightness(9'999).description(), "0 %");
}

TEST(AcknowledgementTest, HomepageTakesPartInEquality) {
    struct LicenceNotice {
        std::string component, licence, notice;
        std::optional<std::string> homepage;
    };
    const auto a = Acknowledgement::from(LicenceNotice{"fmt", "MIT", "Copyright", std::nullopt});
    auto b = a;
    b.homepage = "https://fmt.dev";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.component, "fmt");
}

} // namespace
} // namespace ov::small_values_test
