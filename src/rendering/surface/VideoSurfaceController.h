#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "core/display/DisplayPanel.h"
#include "core/logging/LogSink.h"
#include "rendering/MainScheduler.h"
#include "rendering/cursor/CursorLayerController.h"
#include "rendering/cursor/CursorMotionInbox.h"
#include "rendering/handoff/RefreshHandOff.h"
#include "rendering/overlay/OverlayLayerController.h"
#include "rendering/panel/ScreenDescription.h"
#include "rendering/panel/SettledPanelReading.h"
#include "rendering/picture/PictureLayerDriver.h"
#include "rendering/refresh/RefreshTimeline.h"
#include "rendering/refresh/ViewRefreshMonitor.h"
#include "rendering/surface/VideoSurfaceView.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov::rendering {

/// How every video surface presents pictures.
struct PresentationOptions {
    bool holdsForRefresh = true;
    /// Only together with `holdsForRefresh`.
    bool fillsEmptyWindows = true;
    std::function<void(const RefreshObservation&)> refreshObserver;
};

/// Where a computer's surface is, or would be, shown: its screen and its frame on that screen, in
/// the screen description's global coordinates (y upwards).
struct VideoSurfacePlan {
    ScreenDescription screen;
    ViewRect frame;
};

/// Where the surfaces say which panel a picture is on: a line is written only when it differs from
/// the last one written, so that the surfaces of a crowd of computers on one screen say it once,
/// and the panel a new surface lands on is written when it is another. Main thread only.
class PanelLineLog {
public:
    explicit PanelLineLog(LogSink& log) : log_(log) {}
    void say(std::string line);

private:
    LogSink& log_;
    std::string last_;
};

/// What every surface is built with: the clock, the log, the main thread, this machine's pointer
/// and the maker of the platform view (the OpenGL widget, or the headless view of tests).
struct SurfaceServices {
    ClockService& clock;
    LogSink& log;
    MainScheduler& main;
    PointerAccess pointer;
    std::function<std::unique_ptr<VideoSurfaceView>(SurfaceLayers&)> makeView;
    /// Starts watching the window system's screens and windows, calling the function at every
    /// change that may move the stage to another screen; none where nothing is watched.
    std::function<void(std::function<void()>)> watchScreens;
    /// Shared by every surface of one stage (the registry makes it); none: the surface makes its own.
    std::shared_ptr<PanelLineLog> panelLines;
};

/// The surface to which an overlay presenter forwards, on the main thread.
class OverlayHop {
public:
    virtual ~OverlayHop() = default;
    virtual void forwardOverlay(const std::optional<OverlayPicture>& overlay) = 0;
    virtual void forwardPicture(DisplaySample sample, OverlayPicture overlay) = 0;
};

/// One computer's video surface: its view and layers, the picture layer driver, the overlay and
/// cursor layers, the refresh monitor of its screen and the refresh hand-off that holds pictures to
/// the next refresh. Keeps the surface's panel facts current (read once the surface has settled)
/// and closes everything in one step; closing is final. Main thread only.
///
/// A picture counts as shown when it reached the screen: with a view that paints later (see
/// `VideoSurfaceView::reportsPaints`) its report waits for the paint that drew it, and a picture
/// replaced before any paint drew it is never reported but counted among the next report's
/// unshown pictures, so every picture handed over is either shown once or counted unshown once.
class VideoSurfaceController final : public HandOffTarget,
                                     public OverlayHop,
                                     public std::enable_shared_from_this<VideoSurfaceController> {
public:
    using PanelBroadcast = Broadcast<std::optional<DisplayPanel>>;

    static std::shared_ptr<VideoSurfaceController> make(const SurfaceServices& services,
                                                        std::shared_ptr<CursorMotionInbox> cursorInbox,
                                                        const PresentationOptions& presentation,
                                                        std::function<std::optional<VideoSurfacePlan>()> plan);
    ~VideoSurfaceController() override;

    // HandOffTarget
    void showOverlay(const std::optional<OverlayPicture>& overlay) override;
    std::optional<MonotonicInstant> showPicture(const DisplaySample& sample) override;
    void pictureDidArrive() override;
    void reportShown(const PresentedFrame& frame) override;
    void flushPicture(bool removingPicture) override;
    // OverlayHop
    void forwardOverlay(const std::optional<OverlayPicture>& overlay) override;
    void forwardPicture(DisplaySample sample, OverlayPicture overlay) override;

    std::optional<DisplayPanel> readPanel();
    void echoPointer(const std::optional<PointerEcho>& echo);
    void applyCursor(const CursorState& state, bool hidesPointer);
    /// The screens went to sleep (true) or woke: a silent refresh source is not made again while
    /// they sleep, and is at their wake when it went silent meanwhile.
    void panelSleepChanged(bool asleep);
    void close();

    bool isClosed() const noexcept { return isClosed_; }
    RefreshHandOff* handOff() noexcept { return handOff_.get(); }
    PictureLayerDriver& picture() noexcept { return *picture_; }
    OverlayLayerController& overlay() noexcept { return *overlay_; }
    CursorLayerController& cursor() noexcept { return *cursor_; }
    RefreshMonitor& refreshMonitor() noexcept { return *refreshMonitor_; }
    CursorMotionInbox& cursorInbox() noexcept { return *cursorInbox_; }
    VideoSurfaceView& view() noexcept { return *view_; }
    /// The view's block drawing, taken when the view was made (so any thread may ask).
    const std::shared_ptr<BlockTileSurface>& blockTileSurface() const noexcept { return blockSurface_; }
    SurfaceLayers& layers() noexcept { return *layers_; }
    PanelBroadcast& panels() noexcept { return panels_; }
    bool hasPendingRead() const noexcept { return pendingRead_.has_value(); }

    std::function<void(PresenterRecovery)> recoveryHandler;
    std::function<void(const PresentedFrame&)> frameShownHandler;

private:
    struct Token {};
    VideoSurfaceController(const SurfaceServices& services, std::shared_ptr<CursorMotionInbox> cursorInbox,
                           const PresentationOptions& presentation, std::function<std::optional<VideoSurfacePlan>()> plan);
    void finishConstruction();
    void environmentDidChange();
    void scheduleRead(MonotonicInstant at);
    void cursorTick(const RefreshTick& tick);
    void pictureDidPaint(std::uint64_t revision);
    void deliverShown(const PresentedFrame& frame);

    /// A shown picture waiting for the paint of its picture-layer revision.
    struct AwaitingPaint {
        PresentedFrame frame;
        std::uint64_t revision = 0;
    };

    ClockService& clock_;
    LogSink& log_;
    MainScheduler& main_;
    PresentationOptions presentation_;
    std::function<std::optional<VideoSurfacePlan>()> plan_;
    std::shared_ptr<CursorMotionInbox> cursorInbox_;
    PanelBroadcast panels_;
    std::unique_ptr<SurfaceLayers> layers_;
    std::unique_ptr<PictureLayerDriver> picture_;
    std::unique_ptr<CursorLayerController> cursor_;
    std::unique_ptr<VideoSurfaceView> view_;
    std::shared_ptr<BlockTileSurface> blockSurface_;
    /// Read and written by the refresh monitor and the hand-off below, which it outlives.
    RefreshTimeline timeline_;
    std::unique_ptr<OverlayLayerController> overlay_;
    std::unique_ptr<ViewRefreshMonitor> refreshMonitor_;
    std::unique_ptr<RefreshHandOff> handOff_;
    SettledPanelReading reading_;
    std::optional<std::uint64_t> pendingRead_;
    std::uint64_t readCount_ = 0;
    bool isClosed_ = false;
    std::optional<AwaitingPaint> awaitingPaint_;
    /// Pictures dropped unpainted with no later picture yet to carry them in its report.
    std::int64_t unshownCarried_ = 0;
    SurfaceServices services_;
    std::shared_ptr<PanelLineLog> panelLines_;
};

/// The "Panel ..." line written when a surface publishes its panel.
std::string panelLogLine(const DisplayPanel& panel);

} // namespace ov::rendering
