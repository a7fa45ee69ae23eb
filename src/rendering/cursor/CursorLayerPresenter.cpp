/*
 * Carries cursor updates from the caller's thread to the surface on the main queue by two routes.
 * Image changes and resets are edits to one locked record, which a single posted item later takes
 * as a whole. Position samples go into the shared motion inbox and post an item just when the
 * inbox says that ticks must be asked for.
 */
#include "rendering/cursor/CursorLayerPresenter.h"

#include "rendering/surface/VideoSurfaceController.h"

namespace ov::rendering {

CursorLayerPresenter::CursorLayerPresenter(std::shared_ptr<VideoSurfaceController> surface,
                                           std::shared_ptr<CursorMotionInbox> inbox, MainScheduler& main)
    : surface_(std::move(surface)), inbox_(std::move(inbox)), main_(main) {}

template <class Edit>
void CursorLayerPresenter::change(Edit edit) {
    const bool schedule = pending_->withLock([&](Pending& p) {
        edit(p);
        if (p.isDeliveryScheduled) {
            return false;
        }
        p.isDeliveryScheduled = true;
        return true;
    });
    if (!schedule) {
        return;
    }
    // The record is shared so that the item can run after this presenter is gone; the surface is
    // held weakly so that a queued delivery doesn't keep it alive.
    main_.post([pending = pending_, weak = std::weak_ptr<VideoSurfaceController>(surface_)] {
        const auto [state, hides] = pending->withLock([](Pending& p) {
            auto taken = std::pair{p.state, p.hidesPointer};
            // Both flags are cleared in the same locked step that copies the state, so an edit
            // that comes later schedules a new delivery and isn't lost. The state stays, which
            // lets the next delivery carry the image and revision again.
            p.hidesPointer = false;
            p.isDeliveryScheduled = false;
            return taken;
        });
        if (const auto surface = weak.lock()) {
            surface->applyCursor(state, hides);
        }
    });
}

void CursorLayerPresenter::updateImage(CursorImage image) {
    change([&](Pending& p) {
        p.state.image = std::move(image);
        p.state.imageRevision += 1;  // unsigned: wraps
    });
}

void CursorLayerPresenter::reset() {
    inbox_->reset();
    change([](Pending& p) {
        p.state.image.reset();
        p.state.imageRevision += 1;
        p.hidesPointer = true;
    });
}

void CursorLayerPresenter::updatePresence(const CursorSample& sample) {
    if (!inbox_->receive(sample)) {
        return;
    }
    main_.post([surface = surface_, inbox = inbox_] {
        if (surface->isClosed()) {
            return;
        }
        if (!surface->refreshMonitor().setCursorDemand(true)) {
            surface->cursor().place(inbox->stopTicking());
        }
    });
}

} // namespace ov::rendering
