/*
 * Pins the English wording of the first-run texts by comparing accessor results with literal
 * sentences, so a reworded sentence or a wrongly picked entry fails here. One test walks the key
 * table and asks the catalogue for each key. The other calls the accessors with values that choose
 * between texts. The tests share no state and can run in any order.
 */
#include "text/OnboardingWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::onboarding_wording_test {
namespace {

TEST(OnboardingWordingTest, KeyTableHasFortySixKeysWithEnglishTexts) {
    const auto keys = OnboardingWording::keys();
    EXPECT_EQ(keys.size(), 46u);
    EXPECT_EQ(keys.front(), "onboarding.step");
    EXPECT_EQ(keys.back(), "onboarding.atPowerOnManaged");
    for (const auto key : keys) {
        // Getting the key itself back counts as a missing text.
        EXPECT_NE(TextCatalog::own().string(key), key);
    }
}

TEST(OnboardingWordingTest, AccessorsPickTheirTexts) {
    // The zero minor and patch numbers are dropped, so 14.0.0 reads as 14.
    EXPECT_EQ(OnboardingWording::computerRoleUnavailable(ComputerRoleUnavailableReason::requiresNewerSystem({14, 0, 0})),
              "Needs system version 14 or later.");
    EXPECT_EQ(OnboardingWording::computerRoleUnavailable({ComputerRoleUnavailableReason::VirtualDisplayInterfaceMissing{}}),
              "This system can’t add a display.");
    EXPECT_EQ(OnboardingWording::localNetworkCaption(LocalNetworkAccess::denied),
              "Local network access is turned off. Turn it on in Settings.");
    // These three states share one caption, so an undecided permission reads the same as a granted
    // one.
    for (const auto access : {LocalNetworkAccess::notRequired, LocalNetworkAccess::undetermined,
                              LocalNetworkAccess::allowed}) {
        EXPECT_EQ(OnboardingWording::localNetworkCaption(access), "To find displays and computers nearby.");
    }
    // Without a name the sentence opens with “Your computer”; a name takes that place.
    EXPECT_EQ(OnboardingWording::testingMessage(std::nullopt), "Your computer is measuring how fast this connection is.");
    EXPECT_EQ(OnboardingWording::testingMessage(std::string("Studio")), "Studio is measuring how fast this connection is.");
    EXPECT_EQ(OnboardingWording::addedDisplayTitle("Tab"), "Tab is ready");
    EXPECT_EQ(OnboardingWording::roleCardTitle(Role::display), "As a display");
    EXPECT_EQ(OnboardingWording::welcomeMessage(Role::computer),
              "Use another screen as an extra display for this computer.");
    EXPECT_EQ(OnboardingWording::displayStartTitle(DisplayStartChoice::atPowerOn), "When this computer starts");
    EXPECT_EQ(OnboardingWording::allowedTitle(), "Allowed");
    EXPECT_EQ(OnboardingWording::relaunchNote(), "Reopen Orvane to finish allowing screen sharing.");
    EXPECT_EQ(OnboardingWording::atPowerOnAdvancedTag(), "Advanced");
}

} // namespace
} // namespace ov::onboarding_wording_test
