#pragma once

#include "core/identity/Identifier.h"
#include "presentation/stage/StageViewModel.h"
#include "rendering/qt/ReadoutPicture.h"
#include "ui/stage/StageOverlayView.h"
#include "ui/stage/StageVideoViews.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace ov::ui {

/// A tile's place in its window.
struct StageTileSlot {
    int index = 0;
    int count = 0;
    bool operator==(const StageTileSlot&) const = default;
};

/// The layer above the picture that hosts the overlay. While clicks pass through it (over a
/// picture) the mouse reaches the video view below. Every pointer move over its area calls
/// `onPointerMoved` (which reveals the gear), whichever widget of the overlay lies under the
/// pointer: the moves are watched on the window, since Qt drops a move without buttons at the
/// first widget that does not track the mouse and never hands it to the widgets around it.
class StageOverlayHost final : public QWidget {
public:
    explicit StageOverlayHost(QWidget* parent);
    bool passesClicksThrough() const noexcept { return passesClicksThrough_; }
    void setPassesClicksThrough(bool passes);
    bool showsLocalPointer() const noexcept { return showsLocalPointer_; }
    void setShowsLocalPointer(bool shows);
    std::function<void()> onPointerMoved;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCursor();
    /// Follows the native window the host is in now (it changes when the host moves to another
    /// window or the window is made again).
    void watchWindow();
    bool passesClicksThrough_ = false;
    bool showsLocalPointer_ = false;
    QPointer<QWindow> watched_;
};

/// One computer's tile: the computer's video view at the bottom, the overlay host on top. Binding
/// another computer detaches the old video view first; a video view that is not there yet is
/// attached by a later bind of the same computer. The overlay is told where the attached view's
/// picture lies, whenever that changes, and the attached view is handed the overlay's statistics
/// panel as a picture (`rendering::ReadoutPicture`) to draw beneath the computer's pointer; a view
/// that leaves the tile is handed none, and the overlay draws the panel again. Main thread only.
class StageTileView final : public QWidget {
public:
    /// The pointer moving over the tile reveals the gear of `model`; the tile holds it weakly.
    StageTileView(std::weak_ptr<presentation::StageViewModel> model, std::unique_ptr<StageTileOverlay> overlay,
                  QWidget* parent = nullptr);
    ~StageTileView() override;

    void bind(std::optional<InstallationID> computer, const StageVideoViews& videos);
    void detachVideo();

    const std::optional<InstallationID>& computer() const noexcept { return computer_; }
    bool showsPicture = false;
    std::optional<StageTileSlot> slot;
    StageOverlayHost& overlayHost() noexcept { return *overlayHost_; }
    StageTileOverlay& overlay() noexcept { return *overlay_; }
    QWidget* videoView() const noexcept { return videoView_.data(); }
    /// The stage's zoom in the small floating window, passed to the overlay.
    void setStageScale(double scale);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void passPictureArea();
    void passReadout(const std::optional<rendering::ReadoutPicture>& readout);

    std::optional<InstallationID> computer_;
    StageOverlayHost* overlayHost_ = nullptr;
    std::unique_ptr<StageTileOverlay> overlay_;
    QPointer<QWidget> videoView_;
};

/// Lays its tiles side by side by the one tiling rule: full height, whole-point widths, the last
/// tile taking the rest; a tile without a slot, or with a slot out of range, stays where it is.
class StageTileContainer final : public QWidget {
public:
    explicit StageTileContainer(QWidget* parent = nullptr);
    void layoutTiles();
    /// The zoom the small floating window shows the stage at (1 unscaled); every tile's overlay is
    /// drawn at it, tiles that arrive later included.
    void setStageScale(double scale);
    double stageScale() const noexcept { return scale_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double scale_ = 1;
};

} // namespace ov::ui
