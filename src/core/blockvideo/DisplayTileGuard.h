#pragma once

#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"
#include "core/statistics/ProcessResources.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// What was too costly in a statistics window.
enum class TileGuardCause { compose, cpu, memory };
/// What is taken back: a mode, or the sharing of the layer between computers.
enum class TileWithdrawal { full, layer, layerToOne };

template <>
struct EnumTokens<TileGuardCause> {
    static constexpr std::array<std::string_view, 3> tokens{"compose", "cpu", "memory"};
};
template <>
struct EnumTokens<TileWithdrawal> {
    static constexpr std::array<std::string_view, 3> tokens{"full", "layer", "layerToOne"};
};

/// One statistics window of the display while tiles may flow.
struct TileGuardWindow {
    std::optional<TimeSpan> composePercentile95;
    TimeSpan frameInterval;
    ProcessResources resources;
    bool tilesFlowed = false;
    std::int64_t videoFrames = 0;
};

/// The cost of video without tiles.
struct VideoAlone {
    double cpu = 0;
    std::int64_t frames = 0;
    friend bool operator==(const VideoAlone&, const VideoAlone&) = default;
};

struct TileGuardVerdict {
    TileWithdrawal withdrawn = TileWithdrawal::full;
    TileGuardCause cause = TileGuardCause::compose;
    TimeSpan cooldown;
    friend bool operator==(const TileGuardVerdict&, const TileGuardVerdict&) = default;
};

/// Whether the display keeps offering the full and the layer mode: two costly windows in a row
/// withdraw one mode for a cooldown that doubles with every repeat of that mode's withdrawal.
/// A plain value; it reads no clock.
struct DisplayTileGuard {
    static constexpr TimeSpan window = TimeSpan::seconds(5);
    static constexpr std::int64_t windowsInARow = 2;
    static constexpr double cpuShareOfCore = 20.0;
    static constexpr double cpuBudget = 50.0;
    static constexpr std::int64_t footprintLimit = 300'000'000;
    static constexpr TimeSpan firstCooldown = TimeSpan::seconds(30);
    static constexpr TimeSpan longestCooldown = TimeSpan::seconds(960);
    /// The compose limit of a window whose tile stream carries the whole picture.
    static constexpr TimeSpan fullChangeComposeLimit = TimeSpan::milliseconds(100);

    bool offersFull = true;
    bool offersLayer = true;
    std::optional<VideoAlone> videoAlone;
    std::int64_t overInARow = 0;
    std::map<TileWithdrawal, std::int64_t> withdrawals;

    DisplayTileGuard(bool offersFull, bool offersLayer) : offersFull(offersFull), offersLayer(offersLayer) {}
    /// Full always; the layer only where it may be offered at all and the device is of the apple class.
    static DisplayTileGuard fromProbe(const BC7ProbeFigures& figures, bool layerAllowed) {
        return DisplayTileGuard(true, layerAllowed && figures.gpu == GpuClass::apple);
    }

    static std::optional<TileGuardCause> cause(const TileGuardWindow& window, bool runsFull,
                                               const std::optional<VideoAlone>& videoAlone) noexcept;
    std::optional<TileGuardVerdict> judge(const TileGuardWindow& window, bool runsFull);
    void restore(TileWithdrawal withdrawal) noexcept;
    void streamsChanged() noexcept;

    friend bool operator==(const DisplayTileGuard&, const DisplayTileGuard&) = default;
};

/// Whether the layer goes to every computer that carries tiles or to one at a time: while two or
/// more carry tiles, two costly windows in a row limit it to the first in their order, for good.
struct TileLayerGrant {
    static constexpr TimeSpan composeLimit = TimeSpan::milliseconds(4);
    static constexpr double cpuPointsOverVideo = 5.0;

    bool isLimited = false;
    std::vector<InstallationID> order;
    std::optional<VideoAlone> videoAlone;
    std::int64_t overInARow = 0;

    std::optional<InstallationID> holder() const;
    bool grantsLayer(const InstallationID& computer) const;
    bool judges() const noexcept { return !isLimited && order.size() > 1; }
    void streamChanged(const InstallationID& computer, bool carriesTiles);
    std::optional<TileGuardCause> judge(const TileGuardWindow& window);

    friend bool operator==(const TileLayerGrant&, const TileLayerGrant&) = default;
};

} // namespace ov
