#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/stage/StageSurface.h"
#include "rendering/MainScheduler.h"

#include <memory>
#include <optional>

namespace ov::rendering {

class VideoSurfaceController;

/// The frame presenter of one computer's surface. It keeps no picture state: each call moves to the
/// main thread in call order, where the surface's refresh hand-off holds the picture to the next
/// refresh and the picture layer driver shows it. Shown pictures and recovery requests go back to
/// the attached output on its own executor; the output is held weakly, so the presenter never
/// keeps a pipeline alive. A present costs one main-queue item and takes no lock.
class SurfaceFramePresenter final : public FramePresenter,
                                         public std::enable_shared_from_this<SurfaceFramePresenter> {
public:
    SurfaceFramePresenter(std::shared_ptr<VideoSurfaceController> surface, MainScheduler& main);

    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) override;
    void present(DisplaySample sample) override;
    void flush(bool removingPicture) override;

    void report(const PresentedFrame& frame);
    void reportRecovery(PresenterRecovery recovery);

private:
    struct Target {
        asio::any_io_executor executor;
        std::weak_ptr<FramePresenterOutput> output;
    };
    template <class Body>
    void deliver(Body body);

    /// Shared with each main-queue item a present or flush posts from the caller's thread.
    std::shared_ptr<VideoSurfaceController> surface_;
    MainScheduler& main_;
    LockedValue<std::optional<Target>> target_{std::nullopt};
};

} // namespace ov::rendering
