#pragma once

#include "ports/stage/StageSurface.h"
#include "rendering/MainScheduler.h"

#include <memory>

namespace ov::rendering {

class OverlayHop;

/// The overlay presenter of one surface: each call becomes one main-queue item, in call order, that
/// the surface hands to its refresh hand-off (an overlay alone, or with the picture it belongs to,
/// applied before that picture in the same main-thread turn). A closed surface drops them.
class RegionOverlayPresenter final : public OverlayPresenter {
public:
    RegionOverlayPresenter(std::shared_ptr<OverlayHop> hop, MainScheduler& main) : hop_(std::move(hop)), main_(main) {}

    void present(std::optional<OverlayPicture> overlay) override;
    void present(OverlayPicture overlay, DisplaySample then) override;

private:
    /// Shared with each main-queue item a present posts from the caller's thread.
    std::shared_ptr<OverlayHop> hop_;
    MainScheduler& main_;
};

} // namespace ov::rendering
