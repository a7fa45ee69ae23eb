#pragma once

#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsField.h"
#include "core/statistics/StatisticsFormat.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The block-video (tile overlay) figures of one picture statistics window as named fields, in the
/// fixed order the statistics line writes them; no fields at all when the picture carries no
/// tiles. `Tiles` is the display's tile statistics record (tile updates, bytes, refusals,
/// receipts, compose latency, holds, timer ends, failures, typed-to-enqueue latency, footprint).
struct TileStatisticsFields {
    TileStatisticsFields() = delete;

    template <class Tiles>
    static std::vector<StatisticsField> fields(const std::optional<Tiles>& tiles, TimeSpan over) {
        if (!tiles) {
            return {};
        }
        std::vector<StatisticsField> fields;
        fields.reserve(12);
        fields.push_back({"tile_updates", std::to_string(tiles->tileUpdates)});
        fields.push_back({"tile_refused", std::to_string(tiles->refusedUpdates)});
        fields.push_back({"tile_receipts", std::to_string(tiles->receipts)});
        const BitRate rate = WindowArithmetic::bitRate(tiles->tileBytes.bytes(), over);
        fields.push_back({"tile_mbps", StatisticsFormat::oneDecimal(static_cast<double>(rate.bitsPerSecond()) / 1e6)});
        StatisticsFormat::append(fields, StatisticsFormat::latencyFields("compose", tiles->compose));
        fields.push_back({"overlay_holds", std::to_string(tiles->holds)});
        fields.push_back({"overlay_timer_ends", std::to_string(tiles->timerEnds)});
        StatisticsFormat::append(fields, StatisticsFormat::latencyFields("typed_e2e", tiles->typedToEnqueue));
        fields.push_back(
            {"overlay_mb", StatisticsFormat::oneDecimal(static_cast<double>(tiles->footprint.bytes()) / 1e6)});
        fields.push_back({"tile_failures", std::to_string(tiles->failures)});
        return fields;
    }
};

} // namespace ov
