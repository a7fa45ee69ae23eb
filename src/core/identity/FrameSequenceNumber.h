#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ov {

/// The running number of a picture frame. Unlike `Generation`, `next` wraps to 0.
class FrameSequenceNumber {
public:
    constexpr FrameSequenceNumber() noexcept = default;
    constexpr explicit FrameSequenceNumber(std::uint64_t value) noexcept : value_(value) {}

    static constexpr FrameSequenceNumber first() noexcept { return FrameSequenceNumber(0); }

    constexpr std::uint64_t value() const noexcept { return value_; }
    constexpr FrameSequenceNumber next() const noexcept { return FrameSequenceNumber(value_ + 1); }
    /// True when a newer number is known and this one is below it.
    constexpr bool isOutdated(std::optional<FrameSequenceNumber> newer) const noexcept {
        return newer.has_value() && value_ < newer->value_;
    }

    constexpr auto operator<=>(const FrameSequenceNumber&) const noexcept = default;

    std::string description() const { return std::to_string(value_); }

private:
    std::uint64_t value_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::FrameSequenceNumber> {
    std::size_t operator()(ov::FrameSequenceNumber n) const noexcept {
        return std::hash<std::uint64_t>{}(n.value());
    }
};
