#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/common/HashCombine.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// A position in the computer's picture, in millionths of its width and height from the
/// top-left corner; each 0...1,000,000.
struct WirePicturePoint {
    std::uint32_t xMillionths = 0;
    std::uint32_t yMillionths = 0;

    /// "x" then "y", straight into the enclosing object.
    void write(ObjectFields& fields) const;
    /// Both required, each clamped into 0...1,000,000.
    static WirePicturePoint read(FieldReader& reader);
    /// Both absent gives none; both present gives the point; one alone fails naming the other.
    /// Both are read first, so a clamp of the present one is recorded even when this throws.
    static std::optional<WirePicturePoint> readIfPresent(FieldReader& reader);

    friend constexpr bool operator==(const WirePicturePoint&, const WirePicturePoint&) = default;
};

/// A rectangle in the picture, travelling as one nested object.
struct WirePictureRect {
    WirePicturePoint origin;
    std::uint32_t widthMillionths = 0;
    std::uint32_t heightMillionths = 0;

    /// A nested object under `key`: "x", "y", "width", "height".
    void write(ObjectFields& fields, std::string_view key) const;
    /// The members of the nested object, each required and clamped into 0...1,000,000.
    static WirePictureRect read(FieldReader& reader);

    friend constexpr bool operator==(const WirePictureRect&, const WirePictureRect&) = default;
};

enum class WireGesturePhase : std::uint8_t { began, changed, ended, cancelled };
enum class WireMomentumPhase : std::uint8_t { none, began, changed, ended };

template <>
struct WireTokenTable<WireGesturePhase> {
    using E = WireGesturePhase;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::began, "began"}, {E::changed, "changed"}, {E::ended, "ended"}, {E::cancelled, "cancelled"}}};
};
template <>
struct WireTokenTable<WireMomentumPhase> {
    using E = WireMomentumPhase;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::none, "none"}, {E::began, "began"}, {E::changed, "changed"}, {E::ended, "ended"}}};
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WirePicturePoint> {
    std::size_t operator()(const ov::wire::WirePicturePoint& p) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{p.xMillionths} << 32) | p.yMillionths);
    }
};
template <>
struct std::hash<ov::wire::WirePictureRect> {
    std::size_t operator()(const ov::wire::WirePictureRect& r) const noexcept {
        return ov::hashValues(r.origin, r.widthMillionths, r.heightMillionths);
    }
};
