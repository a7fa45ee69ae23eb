/*
 * Checks how a permission row places and colours its caption beside an optional trailing view. The
 * layout tests fix the row's width, show it and run the event loop before they read any geometry.
 * The colour test compares palettes on rows that are not shown.
 */
#include "UiTestSupport.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Labels.h"
#include "ui/settings/ConnectPermissionRow.h"

#include <QLabel>

#include <cstdlib>

#include <gtest/gtest.h>

namespace ov::ui::permission_row_test {
namespace {

TEST(ConnectPermissionRowTest, WrapsTheCaptionInTheRoomTheTrailingViewLeavesAndRewrapsWhenItWidens) {
    testing::offscreenApp();
    auto* trailing = new QWidget();
    trailing->setFixedSize(80, 20);
    ConnectPermissionRow row("camera", "Camera", std::string(300, 'c'), false, trailing);
    row.setFixedWidth(580);
    row.show();
    testing::offscreenApp().processEvents();
    // Title and caption share 528 of the row's 580; a trailing view 80 wide leaves the caption
    // 448.
    EXPECT_EQ(row.caption()->maximumWidth(), 528 - 80);

    trailing->setFixedSize(200, 20);
    // The new size reaches the row through events, so the test spins until the limit falls to 528
    // - 200 = 328.
    EXPECT_TRUE(testing::spinUntil([&] { return row.caption()->maximumWidth() == 528 - 200; }));
    EXPECT_LE(row.caption()->width(), 528 - 200);
}

TEST(ConnectPermissionRowTest, ShowsTheCaptionOfARowNeedingAttentionInTheLabelColour) {
    testing::offscreenApp();
    ConnectPermissionRow calm("mic", "Microphone", "Lent to computers", false, nullptr);
    ConnectPermissionRow urgent("mic", "Microphone", "Not allowed", true, ConnectPermissionRow::attentionMark());
    EXPECT_EQ(urgent.caption()->palette().color(QPalette::WindowText), Labels::colour(urgent, Labels::Tone::label));
    EXPECT_EQ(calm.caption()->palette().color(QPalette::WindowText), Labels::colour(calm, Labels::Tone::secondary));
    // Were the two tones equal, the checks above could not tell the rows apart.
    EXPECT_NE(Labels::colour(calm, Labels::Tone::label), Labels::colour(calm, Labels::Tone::secondary));
    EXPECT_EQ(urgent.trailing()->objectName(), "attentionMark");
}

TEST(ConnectPermissionRowTest, KeepsTheCaptionAtOneDistanceUnderTheTitleWhateverTheTrailingViewsHeight) {
    testing::offscreenApp();
    // No trailing view, a status line, a switch-high control, a view far taller than the texts.
    for (const int trailingHeight : {0, 16, 26, 80}) {
        QWidget* trailing = nullptr;
        if (trailingHeight > 0) {
            trailing = new QWidget();
            trailing->setFixedSize(60, trailingHeight);
        }
        ConnectPermissionRow row("camera", "Camera", "Lent to computers that ask", false, trailing);
        row.setFixedWidth(580);
        row.show();
        testing::offscreenApp().processEvents();
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a title ending
        // at 29 and a caption starting at 32 have a gap of 2.
        const int gap = row.caption()->geometry().top() - row.title()->geometry().bottom() - 1;
        EXPECT_EQ(gap, 2) << "trailing view " << trailingHeight << " high";
        const int above = row.title()->geometry().top();
        const int below = row.height() - 1 - row.caption()->geometry().bottom();
        // An odd number of spare pixels cannot be halved, so one pixel of difference is allowed.
        EXPECT_LE(std::abs(above - below), 1) << "trailing view " << trailingHeight << " high: the texts are centred";
    }
}

} // namespace
} // namespace ov::ui::permission_row_test
