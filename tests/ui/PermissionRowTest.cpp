#include "UiTestSupport.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Labels.h"
#include "ui/settings/ConnectPermissionRow.h"

#include <QLabel>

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
    EXPECT_EQ(row.caption()->maximumWidth(), 528 - 80);

    trailing->setFixedSize(200, 20);
    EXPECT_TRUE(testing::spinUntil([&] { return row.caption()->maximumWidth() == 528 - 200; }));
    EXPECT_LE(row.caption()->width(), 528 - 200);
}

TEST(ConnectPermissionRowTest, ShowsTheCaptionOfARowNeedingAttentionInTheLabelColour) {
    testing::offscreenApp();
    ConnectPermissionRow calm("mic", "Microphone", "Lent to computers", false, nullptr);
    ConnectPermissionRow urgent("mic", "Microphone", "Not allowed", true, ConnectPermissionRow::attentionMark());
    EXPECT_EQ(urgent.caption()->palette().color(QPalette::WindowText), Labels::colour(urgent, Labels::Tone::label));
    EXPECT_EQ(calm.caption()->palette().color(QPalette::WindowText), Labels::colour(calm, Labels::Tone::secondary));
    EXPECT_NE(Labels::colour(calm, Labels::Tone::label), Labels::colour(calm, Labels::Tone::secondary));
    EXPECT_EQ(urgent.trailing()->objectName(), "attentionMark");
}

} // namespace
} // namespace ov::ui::permission_row_test
