/*
 * Carries calls across threads in both directions. Pictures and flushes are posted to the main
 * thread and passed to the surface's hand-off, while reports are posted to the executor given at
 * attach. Until an output is attached, reports are dropped.
 */
#include "rendering/surface/SurfaceFramePresenter.h"

#include "rendering/surface/VideoSurfaceController.h"

#include <asio/post.hpp>

namespace ov::rendering {

SurfaceFramePresenter::SurfaceFramePresenter(std::shared_ptr<VideoSurfaceController> surface,
                                                       MainScheduler& main)
    : surface_(std::move(surface)), main_(main) {}

void SurfaceFramePresenter::attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) {
    target_.withLock(
        [&](std::optional<Target>& target) { target = Target{std::move(deliveringOn), std::move(output)}; });
}

void SurfaceFramePresenter::present(DisplaySample sample) {
    // The item captures the surface rather than the presenter, so it can still run after the
    // presenter is gone.
    main_.post([surface = surface_, sample = std::move(sample)]() mutable {
        // Checked when the item runs, not when it is posted, because the surface may close in
        // between.
        if (surface->isClosed() || surface->handOff() == nullptr) {
            return;
        }
        surface->handOff()->offer(std::move(sample), std::nullopt);
    });
}

void SurfaceFramePresenter::flush(bool removingPicture) {
    main_.post([surface = surface_, removingPicture] {
        if (surface->handOff() != nullptr) {
            surface->handOff()->flush(removingPicture);
        }
    });
}

template <class Body>
void SurfaceFramePresenter::deliver(Body body) {
    const auto target = target_.current();
    if (!target) {
        return;
    }
    // The presenter must be owned by a shared pointer; otherwise this weak pointer is empty and no
    // report is delivered.
    std::weak_ptr<SurfaceFramePresenter> weakSelf = weak_from_this();
    asio::post(target->executor, [output = target->output, weakSelf, body = std::move(body)]() mutable {
        // Both are locked on the output's executor and stay alive until the body returns; if
        // either has ended, the report is dropped.
        const auto living = output.lock();
        const auto self = weakSelf.lock();
        if (living && self) {
            body(*living, *self);
        }
    });
}

void SurfaceFramePresenter::report(const PresentedFrame& frame) {
    deliver([frame](FramePresenterOutput& output, FramePresenter& presenter) {
        output.framePresenterDidPresent(presenter, frame);
    });
}

void SurfaceFramePresenter::reportRecovery(PresenterRecovery recovery) {
    deliver([recovery](FramePresenterOutput& output, FramePresenter& presenter) {
        output.framePresenterNeedsFreshPicture(presenter, recovery);
    });
}

} // namespace ov::rendering
