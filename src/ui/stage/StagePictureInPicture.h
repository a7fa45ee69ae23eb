#pragma once

#include "presentation/stage/PictureInPictureGeometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace ov::ui {

/// The small floating form of a stage window: frameless, above other windows, moved by dragging,
/// resized from its edges at the aspect of the screen area the stage was laid out for, and back to
/// full screen by a click (a press and release that travel less than 4 points). The tiles follow
/// the small window's size (Qt widgets cannot be scaled), so the pictures shrink with it through
/// their aspect-fit. Geometry is decided in the stage's own coordinates. Main thread only.
class StagePictureInPicture final : public QObject {
public:
    StagePictureInPicture(QWidget& window, QWidget& catcher);

    bool isActive() const noexcept { return isActive_; }
    bool isPinned() const noexcept { return isPinned_; }
    const presentation::ShellRect& area() const noexcept { return area_; }

    std::function<void()> onClick;
    std::function<presentation::ShellRect(const presentation::ShellRect& visible, presentation::ShellSize aspect)> startFrame;
    std::function<void(const presentation::ShellRect&)> onPlaced;
    /// Asked after a drag, where the Part deactivates the program.
    std::function<void()> onDragEnded;

    void enter(QScreen& screen);
    void stop();
    /// Back to an ordinary window with the given background.
    void leave();
    void pin(QScreen& screen);
    void unpin() { isPinned_ = false; }

    // From the root view's mouse handling while active.
    void pressed(QPointF global, QPointF local);
    void dragged(QPointF global);
    void released();

private:
    void place(const presentation::ShellRect& frame);
    void screenChanged();

    QWidget& window_;
    QWidget& catcher_;
    bool isActive_ = false;
    bool isPinned_ = false;
    presentation::ShellRect area_;
    std::optional<presentation::PictureInPictureGeometry::Drag> drag_;
    QMetaObject::Connection screenWatch_;
};

} // namespace ov::ui
