/*
 * Counts lateness samples in per-second histograms and answers rank queries over the recent ones.
 * Recording picks a slice by the second modulo ten and clears it first if it still belongs to
 * another second. Queries never clear anything: they pick the slices whose stamp is recent enough,
 * then add up bins until the wanted rank is reached. Stamps therefore decide what counts, and old
 * counts may remain in the arrays.
 */
#include "core/sound/SoundLatenessWindow.h"

#include "core/common/HashCombine.h"
#include "core/sound/Percentile.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

namespace {
constexpr std::uint64_t wholeSecond(MonotonicInstant at) noexcept { return at.nanoseconds() / 1'000'000'000ULL; }
} // namespace

// Zero is a real second, so unused slices need a stamp of their own.
SoundLatenessWindow::SoundLatenessWindow() noexcept { sliceSeconds_.fill(neverStamped); }

void SoundLatenessWindow::record(TimeSpan lateness, MonotonicInstant at) noexcept {
    const std::uint64_t second = wholeSecond(at);
    const int slice = static_cast<int>(second % sliceCount);
    auto* const bins = counts_.data() + static_cast<std::ptrdiff_t>(slice) * binCount;
    // Seconds 12 and 22 share slice 2; the first sample of second 22 wipes what second 12 left.
    if (sliceSeconds_[slice] != second) {
        sliceSeconds_[slice] = second;
        sliceTotals_[slice] = 0;
        std::fill(bins, bins + binCount, 0);
    }
    const std::int64_t wholeMilliseconds = lateness.nanoseconds() / 1'000'000;
    // A lateness of 3.7 ms goes to bin 3, negative values to bin 0, and 300 ms to the last bin,
    // 255.
    const int bin = wholeMilliseconds < 1 ? 0 : static_cast<int>(std::min<std::int64_t>(wholeMilliseconds, binCount - 1));
    bins[bin] = addingSaturating(bins[bin], std::int64_t{1});
    sliceTotals_[slice] = addingSaturating(sliceTotals_[slice], std::int64_t{1});
}

bool SoundLatenessWindow::isLive(int slice, std::uint64_t second) const noexcept {
    const std::uint64_t stamp = sliceSeconds_[slice];
    // Testing stamp <= second first keeps the unsigned subtraction from wrapping. At second 20,
    // stamps 11 to 20 are live and 10 is not.
    return stamp != neverStamped && stamp <= second && second - stamp <= sliceCount - 1;
}

std::array<bool, SoundLatenessWindow::sliceCount> SoundLatenessWindow::liveSlices(MonotonicInstant at) const noexcept {
    std::array<bool, sliceCount> live{};
    const std::uint64_t second = wholeSecond(at);
    for (int slice = 0; slice < sliceCount; ++slice) {
        live[slice] = isLive(slice, second);
    }
    return live;
}

std::int64_t SoundLatenessWindow::binTotal(int bin, const std::array<bool, sliceCount>& live) const noexcept {
    std::int64_t total = 0;
    for (int slice = 0; slice < sliceCount; ++slice) {
        if (live[slice]) {
            total = addingSaturating(total, counts_[static_cast<std::size_t>(slice * binCount + bin)]);
        }
    }
    return total;
}

std::optional<TimeSpan> SoundLatenessWindow::percentile(double fraction, MonotonicInstant at) const noexcept {
    const auto live = liveSlices(at);
    std::int64_t total = 0;
    for (int slice = 0; slice < sliceCount; ++slice) {
        if (live[slice]) {
            total = addingSaturating(total, sliceTotals_[slice]);
        }
    }
    const auto index = Percentile::index(fraction, total);
    if (!index) {
        return std::nullopt;
    }
    std::int64_t running = 0;
    for (int bin = 0; bin < binCount; ++bin) {
        running = addingSaturating(running, binTotal(bin, live));
        // The index counts from zero, so the running count must exceed it: index 4 is the fifth
        // sample.
        if (running > *index) {
            return TimeSpan::milliseconds(std::int64_t{bin + 1});
        }
    }
    return TimeSpan::milliseconds(std::int64_t{binCount});
}

std::optional<TimeSpan> SoundLatenessWindow::largest(std::int64_t rank, MonotonicInstant at) const noexcept {
    if (rank < 1) {
        return std::nullopt;
    }
    const auto live = liveSlices(at);
    std::int64_t running = 0;
    // Walks down from the latest bin, so rank 1 finds the largest sample. The last bin also holds
    // everything later, so its answer of 256 ms can understate the lateness.
    for (int bin = binCount - 1; bin >= 0; --bin) {
        running = addingSaturating(running, binTotal(bin, live));
        if (running >= rank) {
            return TimeSpan::milliseconds(std::int64_t{bin + 1});
        }
    }
    return std::nullopt;
}

} // namespace ov

// Covers the raw arrays, as equality does, so expired slices still affect the result.
std::size_t std::hash<ov::SoundLatenessWindow>::operator()(const ov::SoundLatenessWindow& window) const noexcept {
    std::size_t seed = 0;
    for (const auto count : window.counts()) {
        ov::hashCombine(seed, std::hash<std::int64_t>{}(count));
    }
    for (const auto total : window.sliceTotals()) {
        ov::hashCombine(seed, std::hash<std::int64_t>{}(total));
    }
    for (const auto second : window.sliceSeconds()) {
        ov::hashCombine(seed, std::hash<std::uint64_t>{}(second));
    }
    return seed;
}
