/*
 * Works out how many tiles and bytes the next update may take, and learns from what earlier
 * updates cost. The selection methods walk a ranking and stop where the predicted bytes pass a cap
 * that comes from the link rate. Predictions rest on running averages per block, and some limits
 * also subtract what the trailing second already used. measured() closes the loop by feeding the
 * averages and windows, so a selection made before that call does not count the update in
 * question. Costs are rounded up and allowances down, so rounding leans towards sending less.
 */
#include "computer/core/stream/tiles/TileBudget.h"

#include "core/format/TileLayerProfile.h"
#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov {

namespace {

/// A non-negative double turned into a count, rounded up and held inside the signed 64-bit range.
std::int64_t ceilingCount(double value) noexcept {
    if (std::isnan(value) || value <= 0.0) {
        return 0;
    }
    const double rounded = std::ceil(value);
    // 2^63 is about 9.223e18, so testing against 9.2e18 keeps the cast in range; casting a larger
    // double would be undefined.
    return rounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rounded);
}

// Cuts towards zero, so 2.9 gives 2, whereas ceilingCount() turns 2.1 into 3. Negative values keep
// their sign.
std::int64_t truncatedCount(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9.2e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

void TileTrailingSecond::record(std::int64_t amount, MonotonicInstant now) {
    // Expired entries are removed only here. count() and total() may run long after the last
    // record and therefore test the entries again.
    std::erase_if(entries, [&](const Entry& entry) { return !isInside(entry, now); });
    entries.push_back({now, amount});
}

std::int64_t TileTrailingSecond::count(MonotonicInstant now) const noexcept {
    return std::count_if(entries.begin(), entries.end(), [&](const Entry& entry) { return isInside(entry, now); });
}

std::int64_t TileTrailingSecond::total(MonotonicInstant now) const noexcept {
    std::int64_t sum = 0;
    for (const Entry& entry : entries) {
        if (isInside(entry, now)) {
            sum = addingSaturating(sum, entry.amount);
        }
    }
    return sum;
}

void TileCostAverage::record(double sample) noexcept {
    // One NaN or infinity would stay in the average for good, as each later value is computed from
    // the one before.
    if (!std::isfinite(sample) || sample < 0.0) {
        return;
    }
    // Moves a quarter of the way to the sample: from 16, a sample of 8 gives 14, and a second 8
    // gives 12.5.
    value = value + (sample - value) * weight;
}

TileCosts TileCosts::make(const std::optional<TileEncoderFigures>& probe) noexcept {
    TileCosts costs;
    if (probe) {
        // Turns time per tile into time per block: 512,000 ns a tile gives 2,000 ns a block.
        // Without a probe both times stay 0, so they predict no encode time until the first
        // measurement.
        costs.fastNanoseconds.value = static_cast<double>(probe->typedTimePerTile().nanoseconds()) / 256.0;
        costs.betterNanoseconds.value = static_cast<double>(probe->betterTimePerTile().nanoseconds()) / 256.0;
    }
    return costs;
}

std::int64_t TileCosts::bytes(std::int64_t blocks, TileTier tier) const noexcept {
    return ceilingCount(static_cast<double>(blocks) * bytesPerBlock(tier));
}

TimeSpan TileCosts::computerTime(std::int64_t blocks, TileTier tier) const noexcept {
    const double perBlock = tier == TileTier::better ? betterNanoseconds.value : fastNanoseconds.value;
    return TimeSpan(ceilingCount(static_cast<double>(blocks) * perBlock));
}

void TileCosts::record(std::int64_t blocks, std::int64_t bytes, TimeSpan computerTime, TileTier tier) noexcept {
    // Guards the divisions below against zero blocks.
    if (blocks <= 0) {
        return;
    }
    const double count = static_cast<double>(blocks);
    (tier == TileTier::better ? betterBytes : fastBytes).record(static_cast<double>(bytes) / count);
    (tier == TileTier::better ? betterNanoseconds : fastNanoseconds)
        .record(static_cast<double>(computerTime.nanoseconds()) / count);
}

TileBudget::TileBudget(TileGrid grid, BitRate sustainedRate, FrameRate frameRate, BitRate ceilingShare,
                       const std::optional<TileEncoderFigures>& probe)
    : grid_(grid), sustainedRate_(sustainedRate), frameRate_(frameRate), ceilingShare_(ceilingShare),
      costs_(TileCosts::make(probe)) {}

TimeSpan TileBudget::interval() const noexcept {
    const std::int64_t rate = frameRate_.framesPerSecond();
    if (rate <= 0) {
        return TileLayerProfile::fallbackInterval;
    }
    // The division drops the fraction, so 60 frames a second give 16,666,666 ns.
    return TimeSpan(rate > 1'000'000'000 ? 0 : 1'000'000'000 / rate);
}

std::int64_t TileBudget::bytes(BitRate rate, TimeSpan over) noexcept {
    if (rate.bitsPerSecond() <= 0 || over <= TimeSpan::zero) {
        return 0;
    }
    // The factor 0.125 turns bits into bytes: 800 Mbit/s over one second gives 100,000,000.
    const double value = std::floor(over.seconds() * static_cast<double>(rate.bitsPerSecond()) * 0.125);
    return truncatedCount(value);
}

std::int64_t TileBudget::predictedBytes(const TileBitmap& tiles, TileTier tier) const noexcept {
    return costs_.bytes(grid_.blockCount(tiles), tier);
}

std::int64_t TileBudget::typedByteCap() const noexcept { return bytes(sustainedRate_, typedLinkTime); }

std::int64_t TileBudget::chunkByteCap() const noexcept {
    // Counts what the video stream leaves over. With 1 Gbit/s sustained, 400 Mbit/s of video and
    // 60 frames a second, two intervals allow about 2.5 million bytes.
    const BitRate spare(std::max<std::int64_t>(0, subtractingSaturating(sustainedRate_.bitsPerSecond(),
                                                                         videoRate_.bitsPerSecond())));
    return bytes(spare, interval() * chunkIntervals);
}

std::int64_t TileBudget::use2ByteBudget() const noexcept {
    // The video rate is not subtracted here, unlike in chunkByteCap(). 1 Gbit/s at 60 frames a
    // second gives about 2.08 million bytes an interval, and 60 % of that is 1.25 million.
    return truncatedCount(static_cast<double>(bytes(sustainedRate_, interval())) * use2LinkShare);
}

std::int64_t TileBudget::tileBytes(std::int64_t tile, TileTier tier) const noexcept {
    return ceilingCount(static_cast<double>(grid_.blockCount(tile)) * costs_.bytesPerBlock(tier));
}

TileBitmap TileBudget::typedSelection(const TileBitmap& candidates, const std::vector<std::int64_t>& ranked,
                                      MonotonicInstant now) const {
    TileBitmap result = grid_.emptyBitmap();
    // More than 64 candidates give an empty selection, not the best 64.
    if (candidates.isEmpty() || candidates.count() > typedMaximumTiles) {
        return result;
    }
    // Holds typed updates in the trailing second to the number of frames. A frame rate of 0
    // therefore selects nothing.
    if (typed_.count(now) >= frameRate_.framesPerSecond()) {
        return result;
    }
    // Typed updates get a tenth of the link over a second, less what they have already used. At 1
    // Gbit/s that is 12.5 million bytes, so the 2 ms cap of about 250,000 decides until some 12.25
    // million are spent. A negative rest selects nothing.
    const std::int64_t allowance =
        subtractingSaturating(truncatedCount(static_cast<double>(bytes(sustainedRate_, TimeSpan::seconds(std::int64_t{1}))) *
                                             typedShareOfSustainedRate),
                              typed_.total(now));
    const std::int64_t cap = std::min(allowance, typedByteCap());
    std::int64_t sum = 0;
    std::int64_t walked = 0;
    for (const std::int64_t tile : ranked) {
        if (!candidates.contains(tile)) {
            continue;
        }
        if (++walked > typedMaximumTiles) {
            break;
        }
        const std::int64_t next = addingSaturating(sum, tileBytes(tile, TileTier::fast));
        // Ends the walk at the first tile that does not fit, even if a cheaper one follows, so a
        // lower-ranked tile does not overtake a better one.
        if (next > cap) {
            break;
        }
        sum = next;
        result.insert(tile);
    }
    return result;
}

TileBitmap TileBudget::chunkSelection(const std::vector<std::int64_t>& ranked, TileTier tier) const {
    TileBitmap result = grid_.emptyBitmap();
    // Needed although the cap would be 0 anyway, because the loop below takes its first tile
    // whatever the cap is.
    if (subtractingSaturating(sustainedRate_.bitsPerSecond(), videoRate_.bitsPerSecond()) <= 0) {
        return result;
    }
    const std::int64_t cap = chunkByteCap();
    std::int64_t sum = 0;
    std::int64_t walked = 0;
    for (const std::int64_t tile : ranked) {
        if (++walked > chunkMaximumTiles) {
            break;
        }
        const std::int64_t next = addingSaturating(sum, tileBytes(tile, tier));
        // The first tile is taken even if it alone exceeds the cap; otherwise a small spare rate
        // could leave every chunk empty.
        if (next > cap && !result.isEmpty()) {
            break;
        }
        sum = next;
        result.insert(tile);
    }
    return result;
}

std::int64_t TileBudget::use2BlockBudget(MonotonicInstant now) const noexcept {
    // The result is in bytes. A ceiling share of 10 Gbit/s allows 12 %, about 150 million bytes a
    // second, before the trailing second's amount is taken off. It goes negative when that amount
    // is larger.
    const BitRate intake(truncatedCount(static_cast<double>(ceilingShare_.bitsPerSecond()) * displayReceiveShare));
    return subtractingSaturating(bytes(intake, TimeSpan::seconds(std::int64_t{1})), received_.total(now));
}

bool TileBudget::use2Fits(const TileBitmap& tiles, MonotonicInstant now) const noexcept {
    const std::int64_t blocks = grid_.blockCount(tiles);
    // All four limits must hold: link bytes, bytes for the display, encode time and past packing
    // time. At 60 frames a second the encode limit is about 13.3 ms, and packing may have used at
    // most 250 ms of the trailing second. Even an empty bitmap fails when the block budget is
    // negative.
    return costs_.bytes(blocks, TileTier::fast) <= use2ByteBudget() &&
           multiplyingSaturating(blocks, TileGrid::bytesPerBlock) <= use2BlockBudget(now) &&
           ceilingCount(static_cast<double>(blocks) * costs_.fastNanoseconds.value) <=
               truncatedCount(static_cast<double>(interval().nanoseconds()) * use2TimeShare) &&
           packing_.total(now) <= 250'000'000;
}

bool TileBudget::overruns(std::int64_t bytes) const noexcept {
    return static_cast<double>(bytes) > overrunFactor * static_cast<double>(use2ByteBudget());
}

std::int64_t TileBudget::bandCount(TileUpdateKind kind, std::int64_t tileCount) noexcept {
    if (kind == TileUpdateKind::typed || kind == TileUpdateKind::settle || tileCount <= 0) {
        return 1;
    }
    // Rounds up without first adding 63, which could overflow: 65 tiles give 1 + 1 = 2 bands, and
    // 300 give 5, cut to 4.
    return std::clamp<std::int64_t>(tileCount / tilesPerBand + (tileCount % tilesPerBand != 0 ? 1 : 0), 1,
                                    maximumBands);
}

void TileBudget::measured(const TileUpdateTicket& ticket, std::int64_t bytes, TimeSpan computerTime,
                          TimeSpan packingTime, MonotonicInstant now) {
    const std::int64_t blocks = grid_.blockCount(ticket.tiles);
    costs_.record(blocks, bytes, computerTime, ticket.tier);
    packing_.record(packingTime.nanoseconds(), now);
    // Charges a fixed size per block, whatever the encoded bytes were, because use2BlockBudget()
    // and use2Fits() reckon in that unit.
    received_.record(multiplyingSaturating(blocks, TileGrid::bytesPerBlock), now);
    // Other kinds must stay out of this window, as typedSelection() reads both its count and its
    // sum.
    if (ticket.kind == TileUpdateKind::typed) {
        typed_.record(bytes, now);
    }
}

} // namespace ov
