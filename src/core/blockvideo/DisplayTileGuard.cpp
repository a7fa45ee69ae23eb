/*
 * Judges statistics windows against compose, processor and memory limits and acts only after two
 * costly ones in a row. DisplayTileGuard answers by switching off one mode and naming a cooldown,
 * and restore switches the mode back on; TileLayerGrant narrows the layer to one computer. Both
 * take the processor load of a window without tiles as the baseline for later windows, and drop it
 * when the set of streams changes.
 */
#include "core/blockvideo/DisplayTileGuard.h"

#include <algorithm>
#include <cstdlib>

namespace ov {
namespace {

bool comparable(const TileGuardWindow& window, const VideoAlone& alone) noexcept {
    const std::int64_t gap = window.videoFrames > alone.frames ? window.videoFrames - alone.frames
                                                               : alone.frames - window.videoFrames;
    // The gap may be at most a quarter of the larger count: 300 frames against 240 compare (240 <=
    // 300), 300 against 220 do not (320 > 300).
    return 4 * gap <= std::max(window.videoFrames, alone.frames);
}

double processorBudget(const TileGuardWindow& window, const std::optional<VideoAlone>& alone) noexcept {
    // A baseline can only tighten the budget: video alone at 20 percent gives 40, while 35 would
    // give 55, so the fixed 50 holds.
    if (alone && comparable(window, *alone) && alone->cpu + DisplayTileGuard::cpuShareOfCore <= DisplayTileGuard::cpuBudget) {
        return alone->cpu + DisplayTileGuard::cpuShareOfCore;
    }
    return DisplayTileGuard::cpuBudget;
}

bool overFootprint(const TileGuardWindow& window) noexcept {
    return window.resources.residentMemory.bytes() > DisplayTileGuard::footprintLimit;
}

} // namespace

std::optional<TileGuardCause> DisplayTileGuard::cause(const TileGuardWindow& window, bool runsFull,
                                                      const std::optional<VideoAlone>& videoAlone) noexcept {
    const TimeSpan limit = runsFull ? fullChangeComposeLimit : window.frameInterval;
    if (window.composePercentile95 && *window.composePercentile95 > limit) {
        return TileGuardCause::compose;
    }
    if (window.tilesFlowed && window.resources.cpuPercentOfOneCore > processorBudget(window, videoAlone)) {
        return TileGuardCause::cpu;
    }
    if (overFootprint(window)) {
        return TileGuardCause::memory;
    }
    return std::nullopt;
}

std::optional<TileGuardVerdict> DisplayTileGuard::judge(const TileGuardWindow& window, bool runsFull) {
    if (!offersFull && !offersLayer) {
        return std::nullopt;
    }
    // A window without tiles renews the baseline but is still judged for compose time and memory;
    // only the processor check needs tiles.
    if (!window.tilesFlowed) {
        videoAlone = VideoAlone{window.resources.cpuPercentOfOneCore, window.videoFrames};
    }
    const auto found = cause(window, runsFull, videoAlone);
    if (!found) {
        overInARow = 0;
        return std::nullopt;
    }
    if (++overInARow < windowsInARow) {
        return std::nullopt;
    }
    overInARow = 0;
    // While both modes are offered, the running one goes; when one is left, that one goes whatever
    // runsFull says.
    const TileWithdrawal withdrawn = offersFull && (runsFull || !offersLayer) ? TileWithdrawal::full : TileWithdrawal::layer;
    (withdrawn == TileWithdrawal::full ? offersFull : offersLayer) = false;
    const std::int64_t count = ++withdrawals[withdrawn];
    TimeSpan cooldown = firstCooldown;
    // Successive withdrawals of a mode give 30, 60, 120, 240, 480 and then 960 seconds, where the
    // loop stops however high the count climbs.
    for (std::int64_t i = 1; i < count && cooldown < longestCooldown; ++i) {
        cooldown = cooldown * 2;
    }
    return TileGuardVerdict{withdrawn, *found, std::min(cooldown, longestCooldown)};
}

void DisplayTileGuard::restore(TileWithdrawal withdrawal) noexcept {
    // Without this return, layerToOne would fall to the layer side of the choice below and switch
    // the layer back on.
    if (withdrawal == TileWithdrawal::layerToOne) {
        return;
    }
    (withdrawal == TileWithdrawal::full ? offersFull : offersLayer) = true;
    videoAlone.reset();
    overInARow = 0;
}

void DisplayTileGuard::streamsChanged() noexcept {
    videoAlone.reset();
    overInARow = 0;
}

std::optional<InstallationID> TileLayerGrant::holder() const {
    if (!isLimited || order.empty()) {
        return std::nullopt;
    }
    return order.front();
}

bool TileLayerGrant::grantsLayer(const InstallationID& computer) const {
    return !isLimited || order.empty() || order.front() == computer;
}

void TileLayerGrant::streamChanged(const InstallationID& computer, bool carriesTiles) {
    const std::size_t before = order.size();
    // A computer already listed is taken out first, so it never appears twice; if it carries tiles
    // it goes to the back, and the unchanged size keeps the measurements.
    std::erase(order, computer);
    if (carriesTiles) {
        order.push_back(computer);
    }
    if (order.size() != before) {
        videoAlone.reset();
        overInARow = 0;
    }
}

std::optional<TileGuardCause> TileLayerGrant::judge(const TileGuardWindow& window) {
    if (isLimited || order.size() < 2) {
        return std::nullopt;
    }
    // Unlike in DisplayTileGuard, a window without tiles ends the run of costly windows and is not
    // judged.
    if (!window.tilesFlowed) {
        videoAlone = VideoAlone{window.resources.cpuPercentOfOneCore, window.videoFrames};
        overInARow = 0;
        return std::nullopt;
    }
    std::optional<TileGuardCause> found;
    const double load = window.resources.cpuPercentOfOneCore;
    if (window.composePercentile95 && *window.composePercentile95 > composeLimit) {
        found = TileGuardCause::compose;
    } else if (videoAlone && comparable(window, *videoAlone) && load > videoAlone->cpu + cpuPointsOverVideo) {
        found = TileGuardCause::cpu;
    } else if (window.composePercentile95 && *window.composePercentile95 > window.frameInterval) {
        // Reached with a long compose time only if the frame interval is shorter than the 4 ms
        // limit tested first.
        found = TileGuardCause::compose;
    } else if (load > processorBudget(window, videoAlone)) {
        found = TileGuardCause::cpu;
    } else if (overFootprint(window)) {
        found = TileGuardCause::memory;
    }
    if (!found) {
        overInARow = 0;
        return std::nullopt;
    }
    if (++overInARow >= DisplayTileGuard::windowsInARow) {
        isLimited = true;
        return found;
    }
    return std::nullopt;
}

} // namespace ov
