#pragma once

#include <cstdint>
#include <optional>

namespace ov::presentation {

/// How long stage toasts stay and when an offered toast is shown. Pure.
namespace ToastSchedule {

/// Seconds the connect toast stays.
inline constexpr double connectDuration = 2;

/// Seconds a toast stays: longer when it carries a hint to read.
constexpr double duration(bool hasHint) noexcept { return hasHint ? 5 : 2; }

/// The item to show: none when there is none or when it is the one whose time already ran out, so
/// an expired toast is not shown again while the stage keeps offering it.
template <typename Item>
std::optional<Item> visibleItem(const std::optional<Item>& item, const std::optional<Item>& expired) {
    if (!item || item == expired) {
        return std::nullopt;
    }
    return item;
}

/// The largest count `nanoseconds` returns.
inline constexpr std::uint64_t longestNanoseconds = UINT64_MAX;

/// Nanoseconds of a toast's time (truncated): none for no time, a time that is not finite, zero or
/// negative. A time too long for the count is clamped, in seconds, before it is converted, so no
/// duration ever wraps into a short one.
std::optional<std::uint64_t> nanoseconds(std::optional<double> seconds) noexcept;

} // namespace ToastSchedule

} // namespace ov::presentation
