/*
 * Compares the presentation option bits with literal numbers, so a changed flag value is caught as
 * well as a changed choice of flags. Kiosk options decide the full screen bits; without them the
 * system's proposal stands.
 */
#include "presentation/stage/StagePresentationOptions.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_presentation_options_test {
namespace {

using O = StagePresentationOptions;

TEST(StagePresentationOptionsTest, FullScreenOptionsFollowTheKioskBars) {
    struct Case {
        std::optional<StageKioskOptions> kiosk;
        bool desktopTurnsOffHotCorners;
        std::uint32_t expected;
    };
    // 1029 is 1024 + 4 + 1. Hiding the first bar replaces 1 by 2 and gives 1030, hiding the second
    // replaces 4 by 8 and gives 1033, and hiding both gives 1034. The corner bit needs the kiosk's
    // flag and the desktop's switch together.
    const std::vector<Case> cases{
        {std::nullopt, false, 1029},
        {std::nullopt, true, 1029},
        {StageKioskOptions{KioskBar::autoHide, KioskBar::autoHide, false}, false, 1029},
        {StageKioskOptions{KioskBar::autoHide, KioskBar::hidden, false}, false, 1033},
        {StageKioskOptions{KioskBar::hidden, KioskBar::autoHide, false}, false, 1030},
        {StageKioskOptions{KioskBar::hidden, KioskBar::hidden, false}, false, 1034},
        // The corners go off only where the desktop has a switch for them.
        {StageKioskOptions{KioskBar::hidden, KioskBar::hidden, true}, false, 1034},
        {StageKioskOptions{KioskBar::hidden, KioskBar::hidden, true}, true, 1034 | 0x8000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(O::inFullScreen(c.kiosk, c.desktopTurnsOffHotCorners).bits, c.expected) << c.expected;
    }
    EXPECT_EQ(O::whileCovering().bits, 5u);
    EXPECT_EQ(O::none().bits, 0u);
}

TEST(StagePresentationOptionsTest, WillUsePassesTheProposalWithoutKioskAndTheKiosksOtherwise) {
    const O proposed{O::fullScreen | O::hideDock};
    EXPECT_EQ(O::willUse(proposed, std::nullopt, false), proposed);
    // With a kiosk the proposal is not used as it came: the result equals the table's value for
    // the same two bars.
    EXPECT_EQ(O::willUse(proposed, StageKioskOptions{KioskBar::autoHide, KioskBar::hidden, false}, false).bits, 1033u);
}

} // namespace
} // namespace ov::presentation::stage_presentation_options_test
