#pragma once

#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The rows of the statistics overlay over a computer's picture, each with a label, a value and a tone.
namespace StatisticsWording {

struct Row {
    std::string label;
    std::string value;
    StatisticsTone tone = StatisticsTone::normal;
    friend bool operator==(const Row&, const Row&) = default;
};

std::string containerLabel();
std::string frameRateLabel();
std::string latencyLabel();
std::string inputLatencyLabel();
std::string bitRateLabel();
std::string encoderLabel();
std::string tileUpdatesLabel();
std::string tileBitRateLabel();
std::string idleFrameRate();
std::string encryptionLabel();
std::string encryption(bool isOn);
std::string frameRate(std::int64_t framesPerSecond, std::string_view locale);
std::string bitRate(BitRate rate, std::string_view locale);
std::string latency(std::optional<TimeSpan> span, std::string_view locale);
std::string tileBitRate(std::optional<BitRate> rate, std::string_view locale);
std::string tileUpdates(std::optional<std::int64_t> perSecond, std::string_view locale);
std::string hudEncoding(AnalyticsEncoding encoding);
/// Five to eight rows: frame rate, latency, input latency (when measured), bit rate, encoder, tile
/// updates and tile bit rate (with a tile layer), encryption. Numbers in `locale`, the user's.
std::vector<Row> rows(const OverlayReadout& readout, bool isEncrypted, std::string_view locale);

std::vector<std::string_view> keys();

} // namespace StatisticsWording

} // namespace ov
