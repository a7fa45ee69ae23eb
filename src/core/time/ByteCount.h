#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// Signed bytes.
class ByteCount {
public:
    constexpr ByteCount() noexcept = default;
    constexpr explicit ByteCount(std::int64_t bytes) noexcept : bytes_(bytes) {}

    static const ByteCount zero;

    constexpr std::int64_t bytes() const noexcept { return bytes_; }
    /// Megabytes of 1,048,576 bytes.
    constexpr double megabytes() const noexcept { return static_cast<double>(bytes_) / 1048576.0; }

    constexpr auto operator<=>(const ByteCount&) const noexcept = default;

    /// "4096 B".
    std::string description() const;

private:
    std::int64_t bytes_ = 0;
};
inline constexpr ByteCount ByteCount::zero{0};

/// Stored form: a bare signed 64-bit number; any other kind of value is a reading error.
void to_json(nlohmann::json& json, const ByteCount& value);
void from_json(const nlohmann::json& json, ByteCount& value);

} // namespace ov

template <>
struct std::hash<ov::ByteCount> {
    std::size_t operator()(ov::ByteCount v) const noexcept { return std::hash<std::int64_t>{}(v.bytes()); }
};
