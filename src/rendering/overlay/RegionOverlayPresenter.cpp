/*
 * Posts overlays, alone or with their picture, to the main queue; the items share ownership of the
 * hop, so they can still run after this presenter is gone.
 */
#include "rendering/overlay/RegionOverlayPresenter.h"

#include "rendering/surface/VideoSurfaceController.h"

namespace ov::rendering {

void RegionOverlayPresenter::present(std::optional<OverlayPicture> overlay) {
    main_.post([hop = hop_, overlay = std::move(overlay)] { hop->forwardOverlay(overlay); });
}

void RegionOverlayPresenter::present(OverlayPicture overlay, DisplaySample then) {
    main_.post([hop = hop_, overlay = std::move(overlay), sample = std::move(then)]() mutable {
        hop->forwardPicture(std::move(sample), std::move(overlay));
    });
}

} // namespace ov::rendering
