#include "computer/core/devices/TextFocusOutbox.h"
#include "computer/core/devices/TextFocusPlacement.h"

#include <gtest/gtest.h>

namespace ov::text_focus_test {
namespace {

MonotonicInstant focusAt(double milliseconds) { return MonotonicInstant{0} + TimeSpan::milliseconds(milliseconds); }

PointerSample pointerAt(PointerPhase phase, double x, std::optional<PointerButton> button = PointerButton::primary) {
    return PointerSample(phase, button, NormalizedPoint{x, 0.5}, MonotonicInstant{});
}

PenSample penAt(PenPhase phase, double x) { return PenSample(phase, NormalizedPoint{x, 0.5}, MonotonicInstant{}, {}, {}); }

TEST(TapDetectorTest, FindsPressAndReleasePairs) {
    using P = PointerPhase;
    const struct {
        std::vector<PointerSample> samples;
        std::optional<double> tapX;
    } rows[]{
        {{pointerAt(P::press, 0.1), pointerAt(P::move, 0.4), pointerAt(P::release, 0.4)}, 0.1},
        {{pointerAt(P::press, 0.1, PointerButton::secondary), pointerAt(P::release, 0.1, PointerButton::secondary)},
         std::nullopt},
        {{pointerAt(P::press, 0.1), pointerAt(P::release, 0.1, PointerButton::secondary)}, std::nullopt},
        {{pointerAt(P::press, 0.1), pointerAt(P::cancel, 0.1), pointerAt(P::release, 0.1)}, std::nullopt},
        {{pointerAt(P::press, 0.1), pointerAt(P::release, 0.1), pointerAt(P::press, 0.7), pointerAt(P::release, 0.8)},
         0.7},
    };
    for (const auto& row : rows) {
        TapDetector detector;
        const auto tap = detector.tap(TouchInput::pointer(row.samples));
        EXPECT_EQ(tap.has_value(), row.tapX.has_value());
        if (tap && row.tapX) {
            EXPECT_EQ(tap->x, *row.tapX);
        }
    }
}

TEST(TapDetectorTest, PressesCarryOverAndPensTapToo) {
    TapDetector detector;
    EXPECT_EQ(detector.tap(TouchInput::pointer({pointerAt(PointerPhase::press, 0.2)})), std::nullopt);
    EXPECT_EQ(detector.tap(TouchInput::scroll(ScrollSample{})), std::nullopt);
    EXPECT_EQ(detector.tap(TouchInput::pointer({pointerAt(PointerPhase::release, 0.9)})), (NormalizedPoint{0.2, 0.5}));
    EXPECT_EQ(detector.press(), std::nullopt);

    EXPECT_EQ(detector.tap(TouchInput::pen({penAt(PenPhase::down, 0.3), penAt(PenPhase::move, 0.4),
                                            penAt(PenPhase::hover, 0.4), penAt(PenPhase::up, 0.4)})),
              (NormalizedPoint{0.3, 0.5}));
    EXPECT_EQ(detector.tap(TouchInput::pen({penAt(PenPhase::down, 0.3), penAt(PenPhase::leave, 0.4),
                                            penAt(PenPhase::up, 0.4)})),
              std::nullopt);
    EXPECT_EQ(detector.tap(TouchInput::pen({penAt(PenPhase::up, 0.4)})), std::nullopt);
}

const DesktopRect focusScreen{{100, 0}, {1920, 1080}};

TEST(TextFocusPlacementTest, PlacesTheVisiblePartInThePicture) {
    const struct {
        DesktopFrame frame;
        std::optional<NormalizedRect> placed;
    } rows[]{
        {{100, 0, 192, 108}, NormalizedRect{{0, 0.05}, 0.1, 0.09}},
        {{1924, 540, 192, 108}, NormalizedRect{{0.95, 0.5}, 0.05, 0.09}}, // half off the right edge
        {{2100, 540, 50, 20}, std::nullopt},                             // wholly off
        {{292, 540, 0, 108}, NormalizedRect{{0.1, 0.5}, 0, 0.09}},       // no width
    };
    for (const auto& row : rows) {
        const auto report =
            TextFocusPlacement::report({row.frame, std::nullopt, true}, focusScreen, PointSize{1920, 1200}, std::nullopt);
        ASSERT_EQ(report.has_value(), row.placed.has_value()) << row.frame.x;
        if (report) {
            EXPECT_NEAR(report->frame.origin.x, row.placed->origin.x, 1e-12);
            EXPECT_NEAR(report->frame.origin.y, row.placed->origin.y, 1e-12);
            EXPECT_NEAR(report->frame.width, row.placed->width, 1e-12);
            EXPECT_NEAR(report->frame.height, row.placed->height, 1e-12);
            EXPECT_TRUE(report->isSecure);
            EXPECT_FALSE(report->reveals);
            EXPECT_EQ(report->caret, std::nullopt);
        }
    }
    EXPECT_EQ(TextFocusPlacement::report({{0, 0, 5, 5}, std::nullopt, false}, DesktopRect{{0, 0}, {0, 10}},
                                         PointSize{10, 10}, std::nullopt),
              std::nullopt);
}

TEST(TextFocusPlacementTest, CaretsAndReveals) {
    // A power-of-two screen shown one to one keeps every figure exact.
    const DesktopRect screen{{0, 0}, {2048, 1024}};
    const FocusedTextField field{{520, 512, 100, 20}, DesktopFrame{520, 514, 0, 16}, false};
    const auto tapAtX = [](double desktopX) { return NormalizedPoint{desktopX / 2048.0, 516.0 / 1024.0}; };
    const auto revealing = TextFocusPlacement::report(field, screen, PointSize{2048, 1024}, tapAtX(512));
    ASSERT_TRUE(revealing);
    EXPECT_TRUE(revealing->reveals); // 8 points to the left
    ASSERT_TRUE(revealing->caret);
    EXPECT_DOUBLE_EQ(revealing->caret->origin.x, 520.0 / 2048.0);
    EXPECT_EQ(revealing->caret->width, 0);
    EXPECT_FALSE(TextFocusPlacement::report(field, screen, PointSize{2048, 1024}, tapAtX(511.5))->reveals);
    EXPECT_TRUE(TextFocusPlacement::report(field, screen, PointSize{2048, 1024}, tapAtX(628))->reveals);

    const FocusedTextField caretOff{{520, 512, 100, 20}, DesktopFrame{5000, 514, 2, 16}, false};
    EXPECT_EQ(TextFocusPlacement::report(caretOff, screen, PointSize{2048, 1024}, std::nullopt)->caret, std::nullopt);
}

TEST(PictureContentTest, CentresTheDesktopOrTakesTheWholePicture) {
    const struct {
        double width, height;
        std::optional<PointSize> picture;
        NormalizedRect area;
    } rows[]{
        {1920, 1080, PointSize{1920, 1200}, {{0, 0.05}, 1, 0.9}},
        {1000, 1000, PointSize{2000, 1000}, {{0.25, 0}, 0.5, 1}},
        {1920, 1080, PointSize{1920, 1080}, {{0, 0}, 1, 1}},
        {1920, 1080, std::nullopt, {{0, 0}, 1, 1}},
        {0, 1080, PointSize{1920, 1080}, {{0, 0}, 1, 1}},
        {1920, 1080, PointSize{0, 1080}, {{0, 0}, 1, 1}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(computer::PictureContent(row.width, row.height, row.picture).area, row.area) << row.width;
    }
}

TextFocusReport focusReport(double x, bool reveals = false) {
    return TextFocusReport{NormalizedRect{{x, 0.5}, 0.1, 0.05}, std::nullopt, false, reveals};
}

using OutboxStep = TextFocusOutbox::Step;

TEST(TextFocusOutboxTest, PacesChangesAndDropsRepeats) {
    TextFocusOutbox outbox;
    EXPECT_EQ(outbox.offer(std::nullopt, focusAt(0)), OutboxStep::nothing()); // nothing has focus, as far as known
    EXPECT_EQ(outbox.offer(focusReport(0.1), focusAt(0)), OutboxStep::send(focusReport(0.1)));
    EXPECT_EQ(outbox.offer(focusReport(0.2), focusAt(50)), OutboxStep::hold(focusAt(100)));
    EXPECT_EQ(outbox.release(focusAt(90)), OutboxStep::nothing());
    EXPECT_EQ(outbox.release(focusAt(100)), OutboxStep::send(focusReport(0.2)));
    EXPECT_EQ(outbox.release(focusAt(300)), OutboxStep::nothing());

    EXPECT_EQ(outbox.offer(focusReport(0.3), focusAt(150)), OutboxStep::hold(focusAt(200)));
    EXPECT_EQ(outbox.offer(focusReport(0.2), focusAt(160)), OutboxStep::nothing()); // back to what was sent
    EXPECT_EQ(outbox.release(focusAt(200)), OutboxStep::nothing());

    EXPECT_EQ(outbox.offer(std::nullopt, focusAt(210)), OutboxStep::send(std::nullopt)); // focus lost
    EXPECT_EQ(outbox.offer(focusReport(0.2), focusAt(250)), OutboxStep::hold(focusAt(310)));
    EXPECT_EQ(outbox.release(focusAt(310)), OutboxStep::send(focusReport(0.2)));
}

TEST(TextFocusOutboxTest, ATapRevealsTheSameFieldAgain) {
    TextFocusOutbox outbox;
    outbox.offer(focusReport(0.1), focusAt(0));
    EXPECT_EQ(outbox.offer(focusReport(0.1, true), focusAt(500)), OutboxStep::nothing()); // no tap awaited
    outbox.tapped();
    EXPECT_EQ(outbox.offer(focusReport(0.1, true), focusAt(600)), OutboxStep::send(focusReport(0.1, true)));
    EXPECT_EQ(outbox.offer(focusReport(0.1, true), focusAt(800)), OutboxStep::nothing()); // the tap was answered

    // A held revealing report keeps revealing when a newer reading of the field comes in.
    outbox.tapped();
    EXPECT_EQ(outbox.offer(focusReport(0.5, true), focusAt(850)), OutboxStep::send(focusReport(0.5, true)));
    outbox.tapped();
    EXPECT_EQ(outbox.offer(focusReport(0.6, true), focusAt(900)), OutboxStep::hold(focusAt(950)));
    EXPECT_EQ(outbox.offer(focusReport(0.6), focusAt(920)), OutboxStep::hold(focusAt(950)));
    EXPECT_EQ(outbox.release(focusAt(950)), OutboxStep::send(focusReport(0.6, true)));
}

} // namespace
} // namespace ov::text_focus_test
