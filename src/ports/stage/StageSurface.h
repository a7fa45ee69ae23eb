#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/display/DisplayPanel.h"
#include "core/identity/Identifier.h"
#include "core/input/CursorSample.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameRecords.h"
#include "ports/stage/StageRecords.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

namespace ov {

class BlockTileSurface;

class FramePresenter;

/// The picture pipeline's side of a presenter; called only on the queue given to `attach`.
class FramePresenterOutput {
public:
    virtual ~FramePresenterOutput() = default;
    /// The picture was handed to the screen.
    virtual void framePresenterDidPresent(FramePresenter& presenter, const PresentedFrame& frame) = 0;
    /// The presenter cannot go on without a picture that stands alone; the pipeline asks the computer for one.
    virtual void framePresenterNeedsFreshPicture(FramePresenter& presenter, PresenterRecovery recovery) = 0;
};

/// Puts a computer's video pictures on its stage surface. Calls may come from any queue; the work
/// happens on the main queue and every report is posted to the attached queue (none before `attach`).
/// The output is held weakly and locked once per report, so a presenter never keeps its pipeline
/// alive; a report for an output gone is dropped.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) = 0;
    /// Held until the next display refresh when the surface holds pictures for it, then shown.
    virtual void present(DisplaySample sample) = 0;
    /// Drops pictures not yet shown; with `removingPicture` the one on screen goes too.
    virtual void flush(bool removingPicture) = 0;
};

/// Shows the composed tile layer over (or instead of) the video.
class OverlayPresenter {
public:
    virtual ~OverlayPresenter() = default;
    /// None removes the overlay.
    virtual void present(std::optional<OverlayPicture> overlay) = 0;
    /// Shows the overlay and then the video sample in one main-queue step, so that no refresh
    /// shows the new video without the tiles paired with it.
    virtual void present(OverlayPicture overlay, DisplaySample then) = 0;
};

/// Draws the computer's cursor. Images and presence reports arriving faster than the main queue
/// runs are coalesced: at most one hand-over to the main queue is outstanding.
class CursorPresenter {
public:
    virtual ~CursorPresenter() = default;
    virtual void updateImage(CursorImage image) = 0;
    virtual void updatePresence(const CursorSample& sample) = 0;
    /// Forgets the pending image and presence, marks the cursor changed and starts a new generation.
    virtual void reset() = 0;
};

/// The panel facts of the screen a surface is on.
class PanelFactsProvider {
public:
    virtual ~PanelFactsProvider() = default;
    /// None while the surface is on no usable screen.
    virtual asio::awaitable<std::optional<DisplayPanel>> currentPanel() = 0;
    /// Each change.
    virtual AsyncQueue<std::optional<DisplayPanel>> panelUpdates() = 0;
};

/// One computer's on-screen video surface; its presenters stay valid while it is open.
class StageSurface {
public:
    virtual ~StageSurface() = default;
    virtual FramePresenter& presenter() = 0;
    virtual CursorPresenter& cursorPresenter() = 0;
    virtual OverlayPresenter& overlayPresenter() = 0;
    virtual PanelFactsProvider& panelFacts() = 0;
    /// The surface's own drawing of BC7 tiles, when it has one; none: tiles reach it as pixels.
    virtual std::shared_ptr<BlockTileSurface> blockTileSurface() { return nullptr; }
};

/// Opens one surface per computer installation. Surfaces live on the main queue; the asynchronous
/// requirements hop there.
class StageSurfaceProvider {
public:
    virtual ~StageSurfaceProvider() = default;
    /// The surface already open for that installation, or a new one.
    virtual asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID installation) = 0;
    /// Closing a surface that is not open does nothing.
    virtual asio::awaitable<void> closeSurface(InstallationID installation) = 0;
    /// The panel facts a surface for this computer would have now, before it is opened; none when
    /// the stage has no usable screen for it.
    virtual asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID installation) = 0;
    virtual AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() = 0;
};

} // namespace ov
