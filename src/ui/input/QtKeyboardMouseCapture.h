#pragma once

#include "core/input/KeyUsage.h"
#include "ports/input/KeyboardMouseCapture.h"
#include "ports/input/PointerDeviceMotion.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>
#include <unordered_set>
#include <utility>

class QKeyEvent;
class QNativeGestureEvent;
class QSocketNotifier;
class QWindow;

namespace ov {
class LogSink;
}

namespace ov::ui {

/// This machine's keyboard and mouse as the program's own windows receive them: an event filter on
/// the application sees every key, button, wheel and pointer event at the window it arrives at
/// (before any widget or shortcut does), turns it into `LocalInput` in stage coordinates and asks
/// the handler (a touchpad's pinch, where the window system reports it, as magnification). An
/// event the handler takes is withheld from the program: a key taken for a computer
/// also never fires one of the menu's shortcuts, and a key left to this machine reaches them as
/// usual. Taking the system keys grabs the keyboard for the focused window, so that the window
/// manager's own combinations reach the computer too. Main thread only.
///
/// A pointer move's motion comes from the pointing devices themselves (`PointerDeviceMotion`), as
/// its own move at the pointer's position whenever the devices moved while the program is active:
/// a warp of the held pointer is never counted as motion, and a push at the screen's edge, where
/// the pointer stops and the program hears no move, still is. Without such a source (a window
/// system where the program cannot warp the pointer), a move's motion is the difference from the
/// previous move's position.
class QtKeyboardMouseCapture final : public QObject, public KeyboardMouseCapture {
public:
    /// `log` outlives the capture, and so does `deviceMotion` (optional: none takes motion from
    /// positions).
    explicit QtKeyboardMouseCapture(LogSink& log, PointerDeviceMotion* deviceMotion = nullptr);
    ~QtKeyboardMouseCapture() override;

    void start(Handler handler) override;
    void takeSystemKeys(bool take) override;
    bool takesSystemKeys() const noexcept { return takesSystemKeys_; }

    /// The input of a key, button, wheel or pointer event in stage coordinates (the pointer at
    /// `pointer` for key events); none for every other event and for keys no table knows.
    static std::optional<LocalInput> translate(const QEvent& event, QPointF pointer);
    /// The key a key event names: by its scan code when it has one, else by its Qt key.
    static std::optional<KeyUsage> keyOf(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool route(QEvent& event);
    bool routeKey(QKeyEvent& event);
    bool routeGesture(const QNativeGestureEvent& event);
    void routeDeviceMotion();
    void releaseGrab();

    LogSink& log_;
    PointerDeviceMotion* deviceMotion_;
    QSocketNotifier* deviceMotionReady_ = nullptr;
    Handler handler_;
    bool takesSystemKeys_ = false;
    QPointer<QWindow> grabbed_;
    /// A key press already routed when it was offered to the shortcuts, and whether it was taken;
    /// the press that follows is then not routed again.
    std::optional<std::pair<KeyUsage, bool>> shortcutRouted_;
    /// Keys whose press was taken: their auto-repeated releases are taken too, without routing.
    std::unordered_set<KeyUsage> taken_;
    std::optional<QPointF> lastPointer_;
    /// A touchpad gesture under way has zoomed: the computer was told its pinch began.
    bool isPinching_ = false;
};

} // namespace ov::ui
