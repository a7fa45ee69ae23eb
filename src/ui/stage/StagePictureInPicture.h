#pragma once

#include "presentation/stage/PictureInPictureGeometry.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QScreen;

namespace ov::ui {

class StageRootView;

/// The small floating form of a stage window: frameless, above other windows and on every desktop
/// (workspace), moved by dragging, resized from its edges at the aspect of the screen area the
/// stage was laid out for, and back to full screen by a click (a press and release that travel
/// less than 4 points). The tile container keeps the size of that screen area and the root view
/// shows it zoomed into the small window with rounded corners. The small window never takes the
/// keyboard: a person's program keeps it when the window appears, and after a drag the window that held it at the press gets it back, if it
/// is still shown. On every change of its screen's geometry or work area, of the screen it is on,
/// of the primary screen or of the screens there are, the content is pinned to the screen again and
/// the window refitted inside the visible frame: a frameless window that never takes the keyboard
/// is hard to get back once it lies partly off the screen. Geometry is decided in the stage's own
/// coordinates. Main thread only.
class StagePictureInPicture final : public QObject {
public:
    StagePictureInPicture(QWidget& window, StageRootView& root);

    bool isActive() const noexcept { return isActive_; }
    bool isPinned() const noexcept { return isPinned_; }
    const presentation::ShellRect& area() const noexcept { return area_; }

    std::function<void()> onClick;
    std::function<presentation::ShellRect(const presentation::ShellRect& visible, presentation::ShellSize aspect)> startFrame;
    std::function<void(const presentation::ShellRect&)> onPlaced;
    /// Hands the keyboard on to the window on top, as the small window is made while the stage
    /// held it (the stage's window is still there, and goes).
    std::function<void()> deactivate;
    /// The window that holds the keyboard now when it is another program's; read at each press.
    std::function<std::optional<std::uint32_t>()> keyboardHolder;
    /// Hands the keyboard back to the window that held it at the press, after a drag (only while
    /// that window is still shown: one a person minimised stays minimised).
    std::function<void(std::uint32_t)> giveKeyboardBack;

    void enter(QScreen& screen);
    void stop();
    /// Back to an ordinary window: the zoom and the rounded corners go.
    void leave();
    void pin(QScreen& screen);
    void unpin();

    // From the root view's mouse handling while active. Only the primary button holds a drag or a
    // click; the secondary one's press opens the window's menu (the root view leaves it to the
    // window's context menu), and the others do nothing. A button pressed while another is down
    // changes nothing: the first one's hold ends when that button is released (the window has the
    // pointer's grab, so it hears the release wherever it is) or when the window stops being small.
    void pressed(Qt::MouseButton button, QPointF global, QPointF local);
    void dragged(QPointF global);
    void released(Qt::MouseButton button);
    /// A button pressed on the small window is down.
    bool isHeld() const noexcept { return held_.has_value(); }

private:
    void place(const presentation::ShellRect& frame);
    void screenChanged();
    /// Follows the geometry and the work area of `screen`, the window's screen now.
    void watchScreen(QScreen* screen);
    /// The pinned area in the root view's coordinates, for the window's frame now.
    QRect areaInView() const;

    QWidget& window_;
    StageRootView& root_;
    bool isActive_ = false;
    bool isPinned_ = false;
    presentation::ShellRect area_;
    /// The button whose press the window holds, until it is released.
    std::optional<Qt::MouseButton> held_;
    std::optional<presentation::PictureInPictureGeometry::Drag> drag_;
    /// Who held the keyboard when the drag began.
    std::optional<std::uint32_t> holderAtPress_;
    QMetaObject::Connection screenWatch_;
    QMetaObject::Connection screenAdded_;
    QMetaObject::Connection screenRemoved_;
    QMetaObject::Connection windowScreen_;
    QMetaObject::Connection geometryWatch_;
    QMetaObject::Connection workAreaWatch_;
};

} // namespace ov::ui
