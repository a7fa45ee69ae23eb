/*
 * Feeds the block-video coordinator from statistics lines and passes the registry's start,
 * withhold and stop requests on to it. Each call first checks that a coordinator exists. A
 * judgment folds one period's lines into a single window, and the coordinator is called only if
 * some line carried tiles.
 */
#include "application/registry/BlockVideoJudgment.h"

#include "application/services/DisplayStatisticsLine.h"
#include "core/time/Saturating.h"

#include <algorithm>
#include <cstdint>

namespace ov {

void BlockVideoJudgment::start() {
    // Without surfaces the coordinator is not started, yet the other calls still reach it.
    if (isOffered() && blockVideo_->surfaces) {
        blockVideo_->coordinator->start(blockVideo_->surfaces->stagePanelUpdates());
    }
}

void BlockVideoJudgment::judge(const StatisticsLines& lines, ProcessResources resources) {
    if (!isOffered()) {
        return;
    }
    if (auto window = tileGuardWindow(lines, resources)) {
        blockVideo_->coordinator->judge(std::move(*window));
    }
}

void BlockVideoJudgment::withhold(bool withheld) {
    if (isOffered()) {
        blockVideo_->coordinator->withhold(withheld);
    }
}

void BlockVideoJudgment::stop() {
    if (isOffered()) {
        blockVideo_->coordinator->stop();
    }
}

std::optional<TileGuardWindow> BlockVideoJudgment::tileGuardWindow(const StatisticsLines& lines,
                                                                   ProcessResources resources) {
    // A rate below one frame a second, or none, counts as the tile layer's usual 60 frames a second.
    constexpr std::int64_t fallbackInterval = 16'666'666;
    TileGuardWindow window;
    window.resources = resources;
    bool hasTiles = false;
    std::int64_t shortest = 0;
    for (const auto& line : lines) {
        const auto* display = dynamic_cast<const DisplayStatisticsLine*>(line.get());
        const auto* picture = display ? display->picture() : nullptr;
        if (!picture) {
            continue;
        }
        // Counted before the tile check, so pictures without tiles add their frames too. The sum
        // saturates rather than overflows.
        window.videoFrames = addingSaturating(window.videoFrames, picture->window.framesDelivered);
        if (!picture->tiles) {
            continue;
        }
        window.tilesFlowed = window.tilesFlowed || picture->tiles->tileUpdates > 0;
        if (picture->tiles->compose) {
            const auto p95 = picture->tiles->compose->percentile95;
            // Stays unset when no line has compose times, which keeps "not measured" apart from
            // zero.
            window.composePercentile95 = std::max(window.composePercentile95.value_or(TimeSpan::zero), p95);
        }
        const auto rate = picture->expectedFrameRate;
        // The rate is tested before the division, so zero never divides. 120 frames a second gives
        // 8'333'333 ns.
        const std::int64_t interval =
            rate && rate->framesPerSecond() >= 1 ? 1'000'000'000 / rate->framesPerSecond() : fallbackInterval;
        // The first tile line sets the value outright, as the initial zero would win every
        // minimum. Lines at 60 and 120 leave 8'333'333.
        shortest = hasTiles ? std::min(shortest, interval) : interval;
        hasTiles = true;
    }
    if (!hasTiles) {
        return std::nullopt;
    }
    window.frameInterval = TimeSpan(shortest);
    return window;
}

} // namespace ov
