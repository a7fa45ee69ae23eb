#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/stage/StageSurface.h"
#include "rendering/MainScheduler.h"
#include "rendering/cursor/CursorLayerController.h"
#include "rendering/cursor/CursorMotionInbox.h"

#include <memory>

namespace ov::rendering {

class VideoSurfaceController;

/// The cursor presenter of one surface, callable from any thread. Image changes and resets are
/// coalesced (at most one delivery to the main queue is outstanding, carrying the newest state);
/// presence samples go to the motion inbox, which asks the surface's refresh monitor for ticks when
/// the playout is not running, and places the cursor at once when no ticks will come.
class CursorLayerPresenter final : public CursorPresenter {
public:
    CursorLayerPresenter(std::shared_ptr<VideoSurfaceController> surface, std::shared_ptr<CursorMotionInbox> inbox,
                         MainScheduler& main);

    void updateImage(CursorImage image) override;
    void updatePresence(const CursorSample& sample) override;
    void reset() override;

private:
    struct Pending {
        CursorState state;
        bool hidesPointer = false;
        bool isDeliveryScheduled = false;
    };
    template <class Edit>
    void change(Edit edit);

    /// Shared with the items this presenter posts from its callers' threads to the main queue.
    std::shared_ptr<VideoSurfaceController> surface_;
    std::shared_ptr<CursorMotionInbox> inbox_;
    MainScheduler& main_;
    /// Filled on the callers' threads, emptied by the posted delivery on the main queue.
    std::shared_ptr<LockedValue<Pending>> pending_ = std::make_shared<LockedValue<Pending>>(Pending{});
};

} // namespace ov::rendering
