#pragma once

#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/services/StatisticsLine.h"
#include "core/blockvideo/DisplayTileGuard.h"
#include "core/statistics/ProcessResources.h"
#include "ports/stage/StageSurface.h"

#include <memory>
#include <optional>

namespace ov {

/// Block video offered display-wide: the coordinator follows the stage's panel changes.
struct RegistryBlockVideo {
    std::shared_ptr<DisplayBC7OfferCoordinator> coordinator;
    std::shared_ptr<StageSurfaceProvider> surfaces;
};

/// The registry's judgment of the display-wide block-video offer: the coordinator follows the
/// stage's panels from the start, is judged on the picture lines of every closed statistics
/// window, is withheld or offered again on request and stops when the display quits.
///
/// Promises: without a coordinator every call does nothing; a window in which no picture line
/// carried tiles is not judged. Not thread-safe: the registry calls it on its strand.
class BlockVideoJudgment {
public:
    explicit BlockVideoJudgment(std::optional<RegistryBlockVideo> blockVideo) : blockVideo_(std::move(blockVideo)) {}

    /// Whether block video is offered at all (there is a coordinator).
    bool isOffered() const noexcept { return blockVideo_ && blockVideo_->coordinator; }

    /// Lets the coordinator follow the stage's panel changes, where the stage has surfaces.
    void start();
    /// Hands the coordinator its judgment of one closed window.
    void judge(const StatisticsLines& lines, ProcessResources resources);
    /// Withholds the offer (true) or offers it again (false).
    void withhold(bool withheld);
    void stop();

    /// The tile guard's window for the picture lines of one period: delivered frames of every
    /// picture line, and of the lines with tile statistics whether tiles flowed, the largest
    /// compose 95th percentile and the shortest frame interval. None when no line carried tiles.
    static std::optional<TileGuardWindow> tileGuardWindow(const StatisticsLines& lines, ProcessResources resources);

private:
    std::optional<RegistryBlockVideo> blockVideo_;
};

} // namespace ov
