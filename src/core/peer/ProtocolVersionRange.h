#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <optional>

namespace ov {

/// One wire-protocol version. Stored as the bare number.
struct ProtocolVersion {
    std::int64_t number = 0;

    friend constexpr auto operator<=>(const ProtocolVersion&, const ProtocolVersion&) = default;
};

void to_json(nlohmann::json& json, const ProtocolVersion& value);
void from_json(const nlohmann::json& json, ProtocolVersion& value);

/// The protocol versions a peer speaks. The oldest understood version is never above the current
/// one: construction and reading refuse such a pair.
class ProtocolVersionRange {
public:
    constexpr ProtocolVersionRange() noexcept = default;

    /// None when `current` is older than `oldestUnderstood`.
    static constexpr std::optional<ProtocolVersionRange> make(ProtocolVersion current,
                                                              ProtocolVersion oldestUnderstood) noexcept {
        if (current < oldestUnderstood) {
            return std::nullopt;
        }
        return ProtocolVersionRange(current, oldestUnderstood);
    }

    constexpr ProtocolVersion current() const noexcept { return current_; }
    constexpr ProtocolVersion oldestUnderstood() const noexcept { return oldestUnderstood_; }

    /// Newer versions than `current` are accepted too: the newer side decides whether it can
    /// still speak down to us.
    constexpr bool accepts(ProtocolVersion version) const noexcept { return version >= oldestUnderstood_; }

    friend constexpr bool operator==(const ProtocolVersionRange&, const ProtocolVersionRange&) = default;

private:
    constexpr ProtocolVersionRange(ProtocolVersion current, ProtocolVersion oldest) noexcept
        : current_(current), oldestUnderstood_(oldest) {}

    ProtocolVersion current_;
    ProtocolVersion oldestUnderstood_;
};

/// Keys "current" and "oldestUnderstood"; an inverted pair is a reading error at "oldestUnderstood".
void to_json(nlohmann::json& json, const ProtocolVersionRange& value);
void from_json(const nlohmann::json& json, ProtocolVersionRange& value);

} // namespace ov

template <>
struct std::hash<ov::ProtocolVersion> {
    std::size_t operator()(const ov::ProtocolVersion& v) const noexcept { return std::hash<std::int64_t>{}(v.number); }
};

template <>
struct std::hash<ov::ProtocolVersionRange> {
    std::size_t operator()(const ov::ProtocolVersionRange& range) const noexcept {
        return ov::hashValues(range.current(), range.oldestUnderstood());
    }
};
