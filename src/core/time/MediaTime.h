#pragma once

#include <compare>
#include <cstdint>

namespace ov {

/// A rational time of the media pipelines: `value / timescale` seconds, with the flags a media
/// clock needs (a time can be invalid, indefinite or infinite). Plain data; conversions live with
/// the host-time helpers of the platform.
struct MediaTime {
    enum class Kind : std::uint8_t { numeric, invalid, indefinite, positiveInfinity, negativeInfinity };

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    Kind kind = Kind::invalid;

    static constexpr MediaTime numeric(std::int64_t value, std::int32_t timescale) noexcept {
        return MediaTime{value, timescale, timescale > 0 ? Kind::numeric : Kind::invalid};
    }
    static constexpr MediaTime invalid() noexcept { return MediaTime{}; }

    constexpr bool isNumeric() const noexcept { return kind == Kind::numeric && timescale > 0; }

    constexpr bool operator==(const MediaTime&) const noexcept = default;
};

} // namespace ov
