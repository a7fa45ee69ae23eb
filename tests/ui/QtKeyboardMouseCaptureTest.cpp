/*
 * Exercises the capture in two ways: events sent through Qt to a focused window, and events handed
 * straight to the static translate(). The fixture's handler records each LocalInput in `seen` and
 * answers with `takes`, which decides whether the program still gets the event. A derived fixture
 * runs a second capture whose motion comes from a pipe that the test writes to, so that device
 * motion can be told apart from changes of the pointer's position.
 */
#include "UiTestSupport.h"

#include "core/logging/testing/QuietLogSink.h"
#include "ui/input/QtKeyboardMouseCapture.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

namespace ov::ui::qt_keyboard_mouse_capture_test {
namespace {

using testing::offscreenApp;

/// A window with a Ctrl+Q action, as the menu's shortcuts are, that counts what reaches it.
class CaptureProbeWindow final : public QWidget {
public:
    // The shortcut has window context, so it fires only while this window is active, and the
    // strong focus policy lets the window itself receive plain keys. The fixture's SetUp therefore
    // activates and focuses it first.
    CaptureProbeWindow() {
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit.setShortcutContext(Qt::WindowShortcut);
        QObject::connect(&quit, &QAction::triggered, [this] { ++shortcutsFired; });
        addAction(&quit);
        setFocusPolicy(Qt::StrongFocus);
        resize(200, 100);
    }
    QAction quit;
    int shortcutsFired = 0;
    int keysReceived = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++keysReceived;
        QWidget::keyPressEvent(event);
    }
};

// Runs a capture beside a focused window. A test sets `takes` before it sends events, since the
// handler reads the value at the moment of each one.
class QtKeyboardMouseCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        offscreenApp();
        capture.start([this](const LocalInput& input) {
            seen.push_back(input);
            return takes;
        });
        window.show();
        window.activateWindow();
        window.setFocus();
        // Spun here rather than with QTest's wait, which would also run the deferred deletions
        // that earlier tests of the suite left behind.
        ASSERT_TRUE(testing::spinUntil([this] { return window.isActiveWindow(); }));
    }

    // Initialised ahead of the members below, because a QWidget cannot be constructed before the
    // application object exists and SetUp runs too late for that.
    QApplication& app = offscreenApp();
    std::vector<LocalInput> seen;
    bool takes = false;
    QuietLogSink log;
    // Declared after `log`, which it is given, and after `seen` and `takes`, which its handler
    // uses, so it is destroyed before them.
    QtKeyboardMouseCapture capture{log};
    CaptureProbeWindow window;
};

TEST_F(QtKeyboardMouseCaptureTest, AKeyTakenForAComputerNeverFiresTheMenusShortcut) {
    takes = true;
    // Sent to the QWindow rather than the widget, so the key enters as one from the window system
    // does, before shortcuts are matched.
    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(window.shortcutsFired, 0) << "the computer's Ctrl+Q does not quit this program";
    EXPECT_EQ(window.keysReceived, 0) << "the key is withheld from the program";
    // The test presses Control around the Q, as a person does; each key is routed once when
    // pressed and once when released.
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0].action, LocalInput::Action(LocalInput::KeyDown{KeyUsage::leftControl, false}));
    EXPECT_EQ(seen[1].action, LocalInput::Action(LocalInput::KeyDown{KeyUsage(0x14), false}));
    // Control went down first, so Q's press already carries it as a modifier.
    EXPECT_EQ(seen[1].modifiers, KeyModifiers::control);
    EXPECT_EQ(seen[2].action, LocalInput::Action(LocalInput::KeyUp{KeyUsage(0x14)}));
    EXPECT_EQ(seen[3].action, LocalInput::Action(LocalInput::KeyUp{KeyUsage::leftControl}));
}

TEST_F(QtKeyboardMouseCaptureTest, AKeyLeftToThisMachineReachesTheMenusShortcut) {
    takes = false;
    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(window.shortcutsFired, 1);
    EXPECT_EQ(seen.size(), 4U) << "Control and Q, each pressed and released";
    // The Control press above may already have been counted, so the plain key is measured as a
    // difference.
    const int before = window.keysReceived;
    QTest::keyClick(window.windowHandle(), Qt::Key_W);
    EXPECT_EQ(window.keysReceived, before + 1) << "a plain key reaches the focused widget";
    // The 4 from Ctrl+Q plus W's press and release. Asking again when Qt passes the window's event
    // on to the widget would make it more.
    EXPECT_EQ(seen.size(), 6U) << "asked once for the press, not again when it is delivered";
}

TEST_F(QtKeyboardMouseCaptureTest, PointerEventsBecomeInputAtTheirScreenPosition) {
    struct Row {
        const char* name;
        QEvent::Type type;
        Qt::MouseButton button;
        LocalInput::Action expected;
    };
    // Qt sends a double click in place of the second press, so it has to become an ordinary
    // ButtonDown; otherwise the computer would get a release without its press.
    const Row rows[] = {
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, LocalInput::ButtonDown{DesktopPointerButton::left}},
        {"double click", QEvent::MouseButtonDblClick, Qt::LeftButton, LocalInput::ButtonDown{DesktopPointerButton::left}},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, LocalInput::ButtonUp{DesktopPointerButton::right}},
        {"middle press", QEvent::MouseButtonPress, Qt::MiddleButton, LocalInput::ButtonDown{DesktopPointerButton::middle}},
        {"back press", QEvent::MouseButtonPress, Qt::BackButton, LocalInput::ButtonDown{DesktopPointerButton::back}},
        {"move", QEvent::MouseMove, Qt::NoButton, LocalInput::Moved{}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The local position (5, 6) differs from the global one, so a translation that read the
        // wrong one would show.
        const QMouseEvent event(row.type, QPointF(5, 6), QPointF(5, 6), QPointF(305.5, 406.25), row.button, row.button,
                                Qt::ShiftModifier);
        // The position passed in is the origin, so 305.5 and 406.25 can only come from the event
        // itself.
        const auto input = QtKeyboardMouseCapture::translate(event, QPointF());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->action, row.expected);
        EXPECT_DOUBLE_EQ(input->x, 305.5);
        EXPECT_DOUBLE_EQ(input->y, 406.25);
        EXPECT_EQ(input->modifiers, KeyModifiers::shift);
    }
    const QMouseEvent task(QEvent::MouseButtonPress, QPointF(), QPointF(), QPointF(), Qt::TaskButton, Qt::TaskButton,
                           Qt::NoModifier);
    EXPECT_FALSE(QtKeyboardMouseCapture::translate(task, QPointF())) << "a button the computers have no name for";
}

TEST_F(QtKeyboardMouseCaptureTest, WheelStepsAreLinesAndTrackpadsArePixels) {
    // There is no pixel delta, so the angle delta counts. Qt reports 120 for a notch and the
    // result is in thousandths of a line: -60 / 120 gives -500 and 240 / 120 gives 2000, signs
    // kept.
    const QWheelEvent notch(QPointF(), QPointF(10, 20), QPoint(), QPoint(-60, 240), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
    const auto lines = QtKeyboardMouseCapture::translate(notch, QPointF());
    ASSERT_TRUE(lines);
    const auto* scroll = std::get_if<LocalInput::Scroll>(&lines->action);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->scroll.unit, DesktopScrollUnit::line);
    EXPECT_EQ(scroll->scroll.dx, -500) << "half a notch to the right";
    EXPECT_EQ(scroll->scroll.dy, 2000) << "two notches away from the user";
    EXPECT_FALSE(scroll->scroll.phase);

    // With both deltas present the pixel delta wins: (3, -7) becomes 3000 and -7000 thousandths of
    // a pixel, and the angle delta (24, -56) is left out.
    const QWheelEvent swipe(QPointF(), QPointF(10, 20), QPoint(3, -7), QPoint(24, -56), Qt::NoButton, Qt::NoModifier,
                            Qt::ScrollUpdate, false);
    const auto pixels = QtKeyboardMouseCapture::translate(swipe, QPointF());
    ASSERT_TRUE(pixels);
    scroll = std::get_if<LocalInput::Scroll>(&pixels->action);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->scroll.unit, DesktopScrollUnit::pixel);
    EXPECT_EQ(scroll->scroll.dx, 3000);
    EXPECT_EQ(scroll->scroll.dy, -7000);
    EXPECT_EQ(scroll->scroll.phase, GesturePhase::changed);
}

TEST_F(QtKeyboardMouseCaptureTest, ATouchpadPinchBecomesMagnificationAndOtherGesturesDoNot) {
    // What the window system makes of a touchpad's gestures: a begin, steps, an end.
    const auto gesture = [this](Qt::NativeGestureType type, double value) {
        // The position that must come out is the global one, (120.5, 80.25). `value` is the step
        // of a zoom or rotation, and the begin and end pass 0.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 6), QPointF(5, 6),
                                  QPointF(120.5, 80.25), value, QPointF(), 1);
        event.setAccepted(false);
        return QCoreApplication::sendEvent(window.windowHandle(), &event);
    };
    takes = true;
    // A swipe: no step of it is a zoom, so the computer hears nothing.
    gesture(Qt::BeginNativeGesture, 0);
    // A begin does not say which gesture follows, so nothing may be reported until a zoom step
    // arrives, and an end without one stays silent.
    gesture(Qt::SwipeNativeGesture, 1);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_TRUE(seen.empty());
    // A pinch out and back in: it begins with its first step, its rotation is no part of it.
    gesture(Qt::BeginNativeGesture, 0);
    // This step both opens the pinch and carries its own 0.125, so no separate empty `began` is
    // expected. The five events of this pinch give three inputs.
    gesture(Qt::ZoomNativeGesture, 0.125);
    gesture(Qt::RotateNativeGesture, 3);
    gesture(Qt::ZoomNativeGesture, -0.0625);
    gesture(Qt::EndNativeGesture, 0);
    const std::vector<LocalInput::Action> expected{LocalInput::Magnify{GesturePhase::began, 0.125},
                                                   LocalInput::Magnify{GesturePhase::changed, -0.0625},
                                                   LocalInput::Magnify{GesturePhase::ended, 0}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t index = 0; index < seen.size(); ++index) {
        EXPECT_EQ(seen[index].action, expected[index]) << "step " << index;
        EXPECT_DOUBLE_EQ(seen[index].x, 120.5);
        EXPECT_DOUBLE_EQ(seen[index].y, 80.25);
    }
    // The next pinch begins afresh.
    seen.clear();
    // If the end had not cleared the state of the last pinch, the step below would come out as
    // `changed`.
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].action, LocalInput::Action(LocalInput::Magnify{GesturePhase::began, 0.5}));
}

TEST_F(QtKeyboardMouseCaptureTest, KeysAreNamedByScanCodeBeforeTheirLayoutsKey) {
    // An AZERTY keyboard's A key reports Qt's Q with the scan code of the US layout's Q key: the
    // computer gets the physical key and applies its own layout.
    const QKeyEvent azerty(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 0, 0x2, "a");
    // The event says Key_A with scan code 24, yet the expected usage is the one Key_Q gives below,
    // so the scan code outranks Qt's key. A key event has no position of its own, so the point
    // passed in becomes the input's location.
    const auto input = QtKeyboardMouseCapture::translate(azerty, QPointF(7, 8));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->action, LocalInput::Action(LocalInput::KeyDown{KeyUsage(0x14), false}));
    EXPECT_EQ(input->modifiers, KeyModifiers::capsLock) << "the X11 lock bit is Caps Lock";
    EXPECT_DOUBLE_EQ(input->x, 7);
    // Built without a scan code, so Qt's key is the fallback. The auto-repeat flag becomes the
    // second value of KeyDown.
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QString(), true);
    const auto repeated = QtKeyboardMouseCapture::translate(repeat, QPointF());
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->action, LocalInput::Action(LocalInput::KeyDown{KeyUsage(0x14), true}));
}

TEST_F(QtKeyboardMouseCaptureTest, MovesCarryTheMotionSinceThePreviousMove) {
    takes = false;
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    QTest::mouseMove(window.windowHandle(), QPoint(13, 6));
    std::vector<LocalInput> moves;
    for (const auto& input : seen) {
        if (std::holds_alternative<LocalInput::Moved>(input.action)) {
            moves.push_back(input);
        }
    }
    // Showing the window may add moves of its own, so only a minimum is asked for and the last
    // move is the one checked: (13, 6) - (10, 10) = (3, -4).
    ASSERT_GE(moves.size(), 2U);
    const auto& last = moves.back();
    ASSERT_TRUE(last.motion);
    EXPECT_DOUBLE_EQ(last.motion->x, 3);
    EXPECT_DOUBLE_EQ(last.motion->y, -4);
}

/// The devices' motion as a test makes it: each `move` is taken once, and wakes the capture
/// through a pipe as the X server's connection would.
class PipedDeviceMotion final : public PointerDeviceMotion {
public:
    // Non-blocking, so that take() can read until the pipe is empty and return instead of waiting
    // for another byte.
    PipedDeviceMotion() { ::pipe2(ends_, O_NONBLOCK | O_CLOEXEC); }
    ~PipedDeviceMotion() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // A copy would close the same two descriptors a second time.
    PipedDeviceMotion(const PipedDeviceMotion&) = delete;
    PipedDeviceMotion& operator=(const PipedDeviceMotion&) = delete;

    // -1 tells the capture that the source has ended. The pipe itself stays open until
    // destruction, so move() can still write to it.
    int descriptor() const override { return ended ? -1 : ends_[0]; }
    std::optional<StageVector> take() override {
        char drained[16];
        // The bytes carry no data, but any left behind would keep the descriptor readable and wake
        // the capture again.
        while (::read(ends_[0], drained, sizeof drained) > 0) {
        }
        ++takes;
        // Hands the motion over and empties the slot, so a second take() without a move between
        // them returns nothing.
        return std::exchange(pending_, std::nullopt);
    }
    void move(StageVector by) {
        // Replaces a motion not yet taken and does not add to it: moves of (8, -3) and then (1, 1)
        // without a take between them leave (1, 1).
        pending_ = by;
        [[maybe_unused]] const auto written = ::write(ends_[1], "m", 1);
    }

    bool ended = false;
    int takes = 0;

private:
    int ends_[2] = {-1, -1};
    std::optional<StageVector> pending_;
};

// Keeps the base fixture's capture running and adds one with a motion source. The second records
// only moves and returns false, so it withholds nothing.
class QtKeyboardMouseCaptureWithDeviceMotionTest : public QtKeyboardMouseCaptureTest {
protected:
    void SetUp() override {
        QtKeyboardMouseCaptureTest::SetUp();
        devices.start([this](const LocalInput& input) {
            if (std::holds_alternative<LocalInput::Moved>(input.action)) {
                moves.push_back(input);
            }
            return false;
        });
    }

    PipedDeviceMotion motion;
    std::vector<LocalInput> moves;
    // Declared after `motion`, which it holds by pointer, so that the source outlives it.
    QtKeyboardMouseCapture devices{log, &motion};
};

TEST_F(QtKeyboardMouseCaptureWithDeviceMotionTest, MovesCarryTheDevicesMotionNeverTheDifferenceOfPositions) {
    // The program's own warp of the pointer, or any jump of it, is no motion.
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    // The position jumps by (80, 50), but the source has nothing pending, so the moves must carry
    // no motion at all instead of that difference.
    QTest::mouseMove(window.windowHandle(), QPoint(90, 60));
    ASSERT_FALSE(moves.empty());
    for (const auto& move : moves) {
        EXPECT_FALSE(move.motion) << move.x << ", " << move.y;
    }
    moves.clear();
    // The devices moved (also where the pointer stands still, at the screen's edge): one move at
    // the pointer's place carries it.
    motion.move(StageVector{8, -3});
    // No mouse event is sent here. The byte in the pipe alone must wake the capture, which then
    // reports a move at the cursor's position.
    ASSERT_TRUE(testing::spinUntil([this] { return !moves.empty(); }));
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].motion, (StageVector{8, -3}));
    const QPoint at = QCursor::pos();
    EXPECT_EQ(moves[0].location(), (StageVector{static_cast<double>(at.x()), static_cast<double>(at.y())}));
    // A source that ended is no longer read.
    motion.ended = true;
    motion.move(StageVector{1, 1});
    // Read before the event loop runs again, so the take that the move above causes is not yet
    // counted.
    const int takes = motion.takes;
    // The capture was already watching the pipe, so one more take happens after the end. The next
    // move must cause none, which leaves the count at no more than takes + 1.
    ASSERT_TRUE(testing::spinUntil([this, takes] { return motion.takes > takes; }));
    motion.move(StageVector{1, 1});
    // Proving that nothing happens uses up the whole limit, so it is 300 milliseconds here and not
    // the default 5000.
    EXPECT_FALSE(testing::spinUntil([this, takes] { return motion.takes > takes + 1; }, 300));
}

} // namespace
} // namespace ov::ui::qt_keyboard_mouse_capture_test
