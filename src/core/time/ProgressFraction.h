#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// A fraction from 0 to 1. Construction clamps, and NaN becomes 0, so a progress value is always
/// drawable.
class ProgressFraction {
public:
    constexpr ProgressFraction() noexcept = default;
    constexpr explicit ProgressFraction(double value) noexcept
        : value_(value != value || value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value)) {}

    static const ProgressFraction none;
    static const ProgressFraction complete;

    constexpr double value() const noexcept { return value_; }

    constexpr bool operator==(const ProgressFraction& other) const noexcept { return value_ == other.value_; }
    constexpr bool operator<(const ProgressFraction& other) const noexcept { return value_ < other.value_; }

    /// The double's shortest text: "0.5".
    std::string description() const;

private:
    double value_ = 0.0;
};
inline constexpr ProgressFraction ProgressFraction::none{0.0};
inline constexpr ProgressFraction ProgressFraction::complete{1.0};

} // namespace ov

template <>
struct std::hash<ov::ProgressFraction> {
    // Negative zero equals zero, so it must hash as zero too.
    std::size_t operator()(ov::ProgressFraction v) const noexcept {
        return std::hash<double>{}(v.value() == 0.0 ? 0.0 : v.value());
    }
};
