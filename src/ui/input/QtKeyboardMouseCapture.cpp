#include "ui/input/QtKeyboardMouseCapture.h"

#include "core/logging/LogSink.h"
#include "ui/input/KeyCodeTable.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ov::ui {

namespace {

/// The X11 modifier bit of Caps Lock in a key event's native modifiers.
constexpr quint32 x11LockMask = 0x2;
/// One notch of a mouse wheel, in Qt's eighths of a degree.
constexpr double eighthsPerLine = 120.0;

KeyModifiers modifiersOf(Qt::KeyboardModifiers qt) {
    KeyModifiers modifiers;
    if (qt.testFlag(Qt::ShiftModifier)) {
        modifiers.insert(KeyModifiers::shift);
    }
    if (qt.testFlag(Qt::ControlModifier)) {
        modifiers.insert(KeyModifiers::control);
    }
    if (qt.testFlag(Qt::AltModifier)) {
        modifiers.insert(KeyModifiers::option);
    }
    if (qt.testFlag(Qt::MetaModifier)) {
        modifiers.insert(KeyModifiers::command);
    }
    return modifiers;
}

std::optional<DesktopPointerButton> buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return DesktopPointerButton::left;
    case Qt::RightButton: return DesktopPointerButton::right;
    case Qt::MiddleButton: return DesktopPointerButton::middle;
    case Qt::BackButton: return DesktopPointerButton::back;
    case Qt::ForwardButton: return DesktopPointerButton::forward;
    default: return std::nullopt;
    }
}

/// Thousandths of a line or pixel, within the scroll's range; a value that is not finite gives 0.
std::int32_t thousandths(double value) {
    const double scaled = std::round(value * 1000.0);
    if (!std::isfinite(scaled)) {
        return 0;
    }
    constexpr double limit = 10'000'000.0;
    return static_cast<std::int32_t>(std::clamp(scaled, -limit, limit));
}

DesktopScroll scrollOf(const QWheelEvent& wheel) {
    DesktopScroll scroll;
    const QPoint pixels = wheel.pixelDelta();
    if (!pixels.isNull()) {
        scroll.unit = DesktopScrollUnit::pixel;
        scroll.dx = thousandths(pixels.x());
        scroll.dy = thousandths(pixels.y());
    } else {
        scroll.unit = DesktopScrollUnit::line;
        scroll.dx = thousandths(wheel.angleDelta().x() / eighthsPerLine);
        scroll.dy = thousandths(wheel.angleDelta().y() / eighthsPerLine);
    }
    switch (wheel.phase()) {
    case Qt::ScrollBegin: scroll.phase = GesturePhase::began; break;
    case Qt::ScrollUpdate: scroll.phase = GesturePhase::changed; break;
    case Qt::ScrollEnd: scroll.phase = GesturePhase::ended; break;
    case Qt::ScrollMomentum: scroll.momentum = MomentumPhase::changed; break;
    case Qt::NoScrollPhase: break;
    }
    return scroll;
}

} // namespace

QtKeyboardMouseCapture::QtKeyboardMouseCapture(LogSink& log, PointerDeviceMotion* deviceMotion)
    : log_(log), deviceMotion_(deviceMotion) {}

QtKeyboardMouseCapture::~QtKeyboardMouseCapture() {
    releaseGrab();
    if (handler_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void QtKeyboardMouseCapture::start(Handler handler) {
    const bool installed = static_cast<bool>(handler_);
    handler_ = std::move(handler);
    if (!installed && handler_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    if (handler_ && deviceMotion_ && !deviceMotionReady_ && deviceMotion_->descriptor() >= 0) {
        deviceMotionReady_ = new QSocketNotifier(deviceMotion_->descriptor(), QSocketNotifier::Read, this);
        connect(deviceMotionReady_, &QSocketNotifier::activated, this, [this] { routeDeviceMotion(); });
    }
}

void QtKeyboardMouseCapture::routeDeviceMotion() {
    const auto motion = deviceMotion_->take();
    if (deviceMotion_->descriptor() < 0) {
        // The window system went away: its descriptor would stay readable for ever.
        deviceMotionReady_->setEnabled(false);
        return;
    }
    // Forwarding needs the program active; the devices' motion made meanwhile is for other programs.
    if (!motion || QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return;
    }
    const QPoint at = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(at);
    // The devices move the pointer by the screen's pixels; the stage counts device-independent ones.
    const double ratio = screen != nullptr && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    handler_(LocalInput(LocalInput::Moved{}, at.x(), at.y(), modifiersOf(QGuiApplication::keyboardModifiers()),
                        StageVector{motion->x / ratio, motion->y / ratio}));
}

void QtKeyboardMouseCapture::takeSystemKeys(bool take) {
    takesSystemKeys_ = take;
    QWindow* focus = take ? QGuiApplication::focusWindow() : nullptr;
    if (focus == grabbed_) {
        return;
    }
    releaseGrab();
    if (!focus) {
        return;
    }
    if (focus->setKeyboardGrabEnabled(true)) {
        grabbed_ = focus;
    } else {
        log_.info(LogCategory::app, "The keyboard tap was refused; the app's own key events carry the keys");
    }
}

void QtKeyboardMouseCapture::releaseGrab() {
    if (grabbed_) {
        grabbed_->setKeyboardGrabEnabled(false);
    }
    grabbed_ = nullptr;
}

std::optional<KeyUsage> QtKeyboardMouseCapture::keyOf(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        if (auto key = KeyCodeTable::fromX11KeyCode(event.nativeScanCode())) {
            return key;
        }
    }
    return KeyCodeTable::fromQtKey(event.key());
}

std::optional<LocalInput> QtKeyboardMouseCapture::translate(const QEvent& event, QPointF pointer) {
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        const auto usage = keyOf(key);
        if (!usage) {
            return std::nullopt;
        }
        KeyModifiers modifiers = modifiersOf(key.modifiers());
        if ((key.nativeModifiers() & x11LockMask) != 0) {
            modifiers.insert(KeyModifiers::capsLock);
        }
        const LocalInput::Action action = event.type() == QEvent::KeyRelease
                                              ? LocalInput::Action(LocalInput::KeyUp{*usage})
                                              : LocalInput::Action(LocalInput::KeyDown{*usage, key.isAutoRepeat()});
        return LocalInput(action, pointer.x(), pointer.y(), modifiers);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const auto button = buttonOf(mouse.button());
        if (!button) {
            return std::nullopt;
        }
        const QPointF at = mouse.globalPosition();
        const LocalInput::Action action = event.type() == QEvent::MouseButtonRelease
                                              ? LocalInput::Action(LocalInput::ButtonUp{*button})
                                              : LocalInput::Action(LocalInput::ButtonDown{*button});
        return LocalInput(action, at.x(), at.y(), modifiersOf(mouse.modifiers()));
    }
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const QPointF at = mouse.globalPosition();
        return LocalInput(LocalInput::Moved{}, at.x(), at.y(), modifiersOf(mouse.modifiers()));
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        const QPointF at = wheel.globalPosition();
        return LocalInput(LocalInput::Scroll{scrollOf(wheel)}, at.x(), at.y(), modifiersOf(wheel.modifiers()));
    }
    default: return std::nullopt;
    }
}

bool QtKeyboardMouseCapture::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Every input event, the shortcut check of a key included, reaches its window first and is
    // then passed on to a widget (and up to its parents): it is routed once, at the window.
    if (!handler_ || !watched->isWindowType()) {
        return false;
    }
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: return routeKey(static_cast<QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel: return route(*event);
    case QEvent::NativeGesture: return routeGesture(static_cast<QNativeGestureEvent&>(*event));
    default: return false;
    }
}

bool QtKeyboardMouseCapture::routeGesture(const QNativeGestureEvent& event) {
    // A touchpad's gestures arrive as a begin, steps and an end; only the zoom steps of a pinch make
    // it a magnification. Its first step begins it for the computer, so the begin and end of a swipe
    // or a rotation alone never reach it as a pinch.
    GesturePhase phase = GesturePhase::changed;
    double delta = 0;
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        isPinching_ = false;
        return false;
    case Qt::ZoomNativeGesture:
        phase = isPinching_ ? GesturePhase::changed : GesturePhase::began;
        isPinching_ = true;
        delta = std::isfinite(event.value()) ? event.value() : 0.0;
        break;
    case Qt::EndNativeGesture:
        if (!std::exchange(isPinching_, false)) {
            return false;
        }
        phase = GesturePhase::ended;
        break;
    default: return false;
    }
    const QPointF at = event.globalPosition();
    return handler_(LocalInput(LocalInput::Magnify{phase, delta}, at.x(), at.y(), modifiersOf(event.modifiers())));
}

bool QtKeyboardMouseCapture::route(QEvent& event) {
    auto input = translate(event, QCursor::pos());
    if (!input) {
        return false;
    }
    if (std::holds_alternative<LocalInput::Moved>(input->action) && !deviceMotion_) {
        const QPointF at(input->x, input->y);
        if (lastPointer_) {
            input->motion = StageVector{at.x() - lastPointer_->x(), at.y() - lastPointer_->y()};
        }
        lastPointer_ = at;
    }
    return handler_(*input);
}

bool QtKeyboardMouseCapture::routeKey(QKeyEvent& event) {
    const auto usage = keyOf(event);
    if (!usage) {
        return false;
    }
    const QEvent::Type type = event.type();
    if (type == QEvent::KeyPress && shortcutRouted_ && shortcutRouted_->first == *usage) {
        // Routed already when the shortcuts were asked; a press taken then is withheld now too.
        const bool taken = std::exchange(shortcutRouted_, std::nullopt)->second;
        return taken;
    }
    if (type == QEvent::KeyRelease && event.isAutoRepeat()) {
        // A held key repeats as press and release pairs: only the first press and the last
        // release mean anything to the computer.
        return taken_.contains(*usage);
    }
    auto input = translate(event, QCursor::pos());
    if (!input) {
        return false;
    }
    const bool taken = handler_(*input);
    if (type == QEvent::ShortcutOverride) {
        shortcutRouted_ = std::pair(*usage, taken);
        if (taken) {
            // Accepting the override keeps the menu's shortcuts from acting on a key the computer got.
            event.accept();
        }
    } else if (type == QEvent::KeyPress && !event.isAutoRepeat()) {
        shortcutRouted_.reset();
    }
    if (type != QEvent::KeyRelease) {
        if (taken) {
            taken_.insert(*usage);
        } else if (!event.isAutoRepeat()) {
            taken_.erase(*usage);
        }
    } else {
        taken_.erase(*usage);
    }
    return taken;
}

} // namespace ov::ui
