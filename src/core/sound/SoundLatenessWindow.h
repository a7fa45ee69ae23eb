#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ov {

/// A sliding histogram of lateness over the last ten whole seconds: ten one-second slices of 256
/// one-millisecond bins. Recording is constant time and never allocates; a slice is reset in place
/// when a new second takes it over, so nothing needs ageing. Queries walk at most 256 × 10 bins.
class SoundLatenessWindow {
public:
    static constexpr int binCount = 256;
    static constexpr int sliceCount = 10;
    static constexpr std::uint64_t neverStamped = ~std::uint64_t{0};

    SoundLatenessWindow() noexcept;

    void record(TimeSpan lateness, MonotonicInstant at) noexcept;
    /// The upper edge of the bin holding the sample at `fraction` of the live samples; none when empty.
    std::optional<TimeSpan> percentile(double fraction, MonotonicInstant at) const noexcept;
    /// The upper edge of the bin holding the n-th largest live sample; none when fewer are held.
    std::optional<TimeSpan> largest(std::int64_t rank, MonotonicInstant at) const noexcept;

    const std::array<std::int64_t, binCount * sliceCount>& counts() const noexcept { return counts_; }
    const std::array<std::int64_t, sliceCount>& sliceTotals() const noexcept { return sliceTotals_; }
    const std::array<std::uint64_t, sliceCount>& sliceSeconds() const noexcept { return sliceSeconds_; }

    friend bool operator==(const SoundLatenessWindow&, const SoundLatenessWindow&) = default;

private:
    bool isLive(int slice, std::uint64_t second) const noexcept;
    std::int64_t binTotal(int bin, const std::array<bool, sliceCount>& live) const noexcept;
    std::array<bool, sliceCount> liveSlices(MonotonicInstant at) const noexcept;

    std::array<std::int64_t, binCount * sliceCount> counts_{};
    std::array<std::int64_t, sliceCount> sliceTotals_{};
    std::array<std::uint64_t, sliceCount> sliceSeconds_{};
};

} // namespace ov

template <>
struct std::hash<ov::SoundLatenessWindow> {
    std::size_t operator()(const ov::SoundLatenessWindow& window) const noexcept;
};
