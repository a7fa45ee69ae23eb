/*
 * Declares the budget for tile updates and the bookkeeping behind it. A ticket describes one
 * update; once its cost is known, TileBudget::measured() spreads it over per-block averages and
 * trailing one-second windows, and the selection and fit methods read those to limit the next
 * update. After construction the budget changes through measured() and setVideoRate(), while the
 * queries are const. Callers pass in the current instant, so the same clock must serve all calls.
 */
#pragma once

#include "core/blockvideo/TileBitmap.h"
#include "core/blockvideo/TileEncoderFigures.h"
#include "core/common/EnumTokens.h"
#include "core/format/TileGrid.h"
#include "core/format/TileVocabulary.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// Amounts recorded over the trailing second. Entries are kept in the order recorded; the storage is
/// reused, so recording allocates only while the second holds more entries than ever before.
struct TileTrailingSecond {
    static constexpr TimeSpan span = TimeSpan::seconds(std::int64_t{1});

    struct Entry {
        MonotonicInstant at;
        std::int64_t amount = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries;

    void record(std::int64_t amount, MonotonicInstant now);
    std::int64_t count(MonotonicInstant now) const noexcept;
    std::int64_t total(MonotonicInstant now) const noexcept;

    // An entry 999 ms old counts and one exactly 1 s old does not. An instant later than `now`
    // counts as inside and is tested first, so the subtraction is not made for it.
    static bool isInside(const Entry& entry, MonotonicInstant now) noexcept {
        return entry.at > now || now - entry.at < span;
    }
    // Compares the stored entries, including expired ones that record() has not yet removed, so
    // two windows with equal totals can differ.
    friend bool operator==(const TileTrailingSecond&, const TileTrailingSecond&) = default;
};

struct TileCostAverage {
    // After four samples an old value still weighs 0.75 to the fourth power, about 32 %.
    static constexpr double weight = 0.25;
    double value = 0.0;

    /// Negative, infinite and not-a-number samples are ignored.
    void record(double sample) noexcept;
    friend bool operator==(const TileCostAverage&, const TileCostAverage&) = default;
};

/// Running estimates per 4 x 4 block of encoded bytes and computer encode time, per tier.
struct TileCosts {
    static constexpr double priorBytesPerBlock = 16.0;

    // The byte averages start from the prior, so the first predictions are not zero; the time
    // averages start at zero unless make() gets a probe.
    TileCostAverage fastBytes{priorBytesPerBlock};
    TileCostAverage betterBytes{priorBytesPerBlock};
    TileCostAverage fastNanoseconds;
    TileCostAverage betterNanoseconds;

    static TileCosts make(const std::optional<TileEncoderFigures>& probe) noexcept;
    std::int64_t bytes(std::int64_t blocks, TileTier tier) const noexcept;
    TimeSpan computerTime(std::int64_t blocks, TileTier tier) const noexcept;
    void record(std::int64_t blocks, std::int64_t bytes, TimeSpan computerTime, TileTier tier) noexcept;

    double bytesPerBlock(TileTier tier) const noexcept {
        return tier == TileTier::better ? betterBytes.value : fastBytes.value;
    }
    friend bool operator==(const TileCosts&, const TileCosts&) = default;
};

enum class TileUpdateKind { typed, full, catchUp, settle };
template <>
struct EnumTokens<TileUpdateKind> {
    // Listed in the order of the enumerators; keep both in step.
    static constexpr std::array<std::string_view, 4> tokens{"typed", "full", "catchUp", "settle"};
};

struct TileUpdateTicket {
    std::int64_t epoch = 0;
    FrameSequenceNumber content;
    TileTier tier = TileTier::fast;
    TileUpdateKind kind = TileUpdateKind::typed;
    TileBitmap tiles;

    // Can take tiles away but not add any. The other fields are kept, so the result still belongs
    // to the same epoch and content.
    TileUpdateTicket narrowed(const TileBitmap& to) const {
        return {epoch, content, tier, kind, tiles.intersection(to)};
    }
    friend bool operator==(const TileUpdateTicket&, const TileUpdateTicket&) = default;
};

/// How many bytes, blocks and tiles the next block-video update may use, from the link, the frame rate,
/// the display's ceiling, the video stream's rate, running per-block costs and three one-second windows.
class TileBudget {
public:
    static constexpr std::int64_t typedMaximumTiles = 64;
    // Limits a single typed update, while typedShareOfSustainedRate limits their sum over a
    // second; typedSelection() applies the smaller of the two.
    static constexpr TimeSpan typedLinkTime = TimeSpan::milliseconds(std::int64_t{2});
    static constexpr double typedShareOfSustainedRate = 0.1;
    static constexpr std::int64_t chunkMaximumTiles = 64;
    static constexpr std::int64_t chunkIntervals = 2;
    static constexpr double use2LinkShare = 0.6;
    static constexpr double use2TimeShare = 0.8;
    static constexpr double packingShareOfCore = 0.25;
    static constexpr double displayReceiveShare = 0.12;
    static constexpr double overrunFactor = 2.0;
    static constexpr std::int64_t maximumBands = 4;
    static constexpr std::int64_t tilesPerBand = 64;

    TileBudget(TileGrid grid, BitRate sustainedRate, FrameRate frameRate, BitRate ceilingShare,
               const std::optional<TileEncoderFigures>& probe);

    const TileGrid& grid() const noexcept { return grid_; }
    BitRate sustainedRate() const noexcept { return sustainedRate_; }
    FrameRate frameRate() const noexcept { return frameRate_; }
    BitRate ceilingShare() const noexcept { return ceilingShare_; }
    BitRate videoRate() const noexcept { return videoRate_; }
    // Takes effect in chunkByteCap() and chunkSelection(); the typed and use2 limits ignore the
    // video rate. At or above the sustained rate, no chunk tiles are selected.
    void setVideoRate(BitRate rate) noexcept { videoRate_ = rate; }
    const TileCosts& costs() const noexcept { return costs_; }
    const TileTrailingSecond& typed() const noexcept { return typed_; }
    const TileTrailingSecond& packing() const noexcept { return packing_; }
    const TileTrailingSecond& received() const noexcept { return received_; }

    TimeSpan interval() const noexcept;
    static std::int64_t bytes(BitRate rate, TimeSpan over) noexcept;
    std::int64_t predictedBytes(const TileBitmap& tiles, TileTier tier) const noexcept;
    std::int64_t typedByteCap() const noexcept;
    std::int64_t chunkByteCap() const noexcept;
    std::int64_t use2ByteBudget() const noexcept;
    /// `ranked` lists tile indices best first.
    TileBitmap typedSelection(const TileBitmap& candidates, const std::vector<std::int64_t>& ranked,
                              MonotonicInstant now) const;
    // Takes no candidate set, so the ranking itself must hold just the tiles that may be sent.
    TileBitmap chunkSelection(const std::vector<std::int64_t>& ranked, TileTier tier) const;
    std::int64_t use2BlockBudget(MonotonicInstant now) const noexcept;
    bool use2Fits(const TileBitmap& tiles, MonotonicInstant now) const noexcept;
    bool overruns(std::int64_t bytes) const noexcept;
    static std::int64_t bandCount(TileUpdateKind kind, std::int64_t tileCount) noexcept;
    // Call once per finished update: a second call would charge the windows twice, and a missed
    // one leaves the next limits too generous.
    void measured(const TileUpdateTicket& ticket, std::int64_t bytes, TimeSpan computerTime, TimeSpan packingTime,
                  MonotonicInstant now);

    friend bool operator==(const TileBudget&, const TileBudget&) = default;

private:
    // Rounds up per tile, so a sum over tiles can come out above predictedBytes() for the same
    // bitmap.
    std::int64_t tileBytes(std::int64_t tile, TileTier tier) const noexcept;

    TileGrid grid_;
    BitRate sustainedRate_;
    FrameRate frameRate_;
    BitRate ceilingShare_;
    // Not a constructor argument; holds a default BitRate until setVideoRate() is called.
    BitRate videoRate_;
    TileCosts costs_;
    // The three windows hold different units: encoded bytes in typed_, nanoseconds in packing_,
    // and blocks times TileGrid::bytesPerBlock in received_.
    TileTrailingSecond typed_;
    TileTrailingSecond packing_;
    TileTrailingSecond received_;
};

} // namespace ov
