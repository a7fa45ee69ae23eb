#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

// The four colour tags share one rule: the code is the case's position, except the
// last case, `unrecognised`, which is 255. Unknown codes read from a header clamp to
// `unrecognised` (`fromCode`); `fromRawValue` names only the listed codes.

enum class WireColourPrimaries : std::uint8_t { unspecified = 0, bt709 = 1, p3D65 = 2, bt2020 = 3, smpteC = 4, ebu3213 = 5, unrecognised = 255 };
enum class WireTransferFunction : std::uint8_t {
    unspecified = 0, bt709 = 1, sRGB = 2, bt2020 = 3, smpte240M = 4, linear = 5, explicitGamma = 6, pq = 7, hlg = 8,
    unrecognised = 255
};
enum class WireYCbCrMatrix : std::uint8_t { unspecified = 0, bt709 = 1, bt601 = 2, bt2020 = 3, smpte240M = 4, unrecognised = 255 };
enum class WireChromaLocation : std::uint8_t {
    unspecified = 0, left = 1, center = 2, topLeft = 3, top = 4, bottomLeft = 5, bottom = 6, dv420 = 7, unrecognised = 255
};

template <>
struct WireTokenTable<WireColourPrimaries> {
    using E = WireColourPrimaries;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{
        {{E::unspecified, "unspecified"}, {E::bt709, "bt709"}, {E::p3D65, "p3D65"}, {E::bt2020, "bt2020"},
         {E::smpteC, "smpteC"}, {E::ebu3213, "ebu3213"}, {E::unrecognised, "unrecognised"}}};
    static constexpr std::uint8_t lastKnownCode = 5;
};
template <>
struct WireTokenTable<WireTransferFunction> {
    using E = WireTransferFunction;
    static constexpr std::array<std::pair<E, std::string_view>, 10> entries{
        {{E::unspecified, "unspecified"}, {E::bt709, "bt709"}, {E::sRGB, "srgb"}, {E::bt2020, "bt2020"},
         {E::smpte240M, "smpte240M"}, {E::linear, "linear"}, {E::explicitGamma, "explicitGamma"}, {E::pq, "pq"},
         {E::hlg, "hlg"}, {E::unrecognised, "unrecognised"}}};
    static constexpr std::uint8_t lastKnownCode = 8;
};
template <>
struct WireTokenTable<WireYCbCrMatrix> {
    using E = WireYCbCrMatrix;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{
        {{E::unspecified, "unspecified"}, {E::bt709, "bt709"}, {E::bt601, "bt601"}, {E::bt2020, "bt2020"},
         {E::smpte240M, "smpte240M"}, {E::unrecognised, "unrecognised"}}};
    static constexpr std::uint8_t lastKnownCode = 4;
};
template <>
struct WireTokenTable<WireChromaLocation> {
    using E = WireChromaLocation;
    static constexpr std::array<std::pair<E, std::string_view>, 9> entries{
        {{E::unspecified, "unspecified"}, {E::left, "left"}, {E::center, "center"}, {E::topLeft, "topLeft"},
         {E::top, "top"}, {E::bottomLeft, "bottomLeft"}, {E::bottom, "bottom"}, {E::dv420, "dv420"},
         {E::unrecognised, "unrecognised"}}};
    static constexpr std::uint8_t lastKnownCode = 7;
};

template <class E>
concept WireColourTag = WireToken<E> && requires { WireTokenTable<E>::lastKnownCode; };

/// The case of a listed code, 255 giving `unrecognised`; none for any other code.
template <WireColourTag E>
constexpr std::optional<E> fromRawValue(std::uint8_t code) noexcept {
    if (code <= WireTokenTable<E>::lastKnownCode || code == 255) {
        return static_cast<E>(code);
    }
    return std::nullopt;
}

/// Never fails: every code above the last known one reads as `unrecognised`.
template <WireColourTag E>
constexpr E fromCode(std::uint8_t code) noexcept {
    return code <= WireTokenTable<E>::lastKnownCode ? static_cast<E>(code) : E::unrecognised;
}

/// The four colour tags of a picture.
struct WireColourTags {
    WireColourPrimaries primaries = WireColourPrimaries::unspecified;
    WireTransferFunction transfer = WireTransferFunction::unspecified;
    WireYCbCrMatrix matrix = WireYCbCrMatrix::unspecified;
    WireChromaLocation chromaLocation = WireChromaLocation::unspecified;

    static constexpr WireColourTags untagged() noexcept { return {}; }
    friend constexpr bool operator==(const WireColourTags&, const WireColourTags&) = default;
};

/// Writes `key` and an object of the four tokens in member order.
void writeColourTags(ObjectFields& fields, std::string_view key, const WireColourTags& tags);
/// Reads the object under `key`: every member is required; unknown tokens read as
/// `unrecognised` and are reported as ignored.
WireColourTags readColourTags(FieldReader& reader, std::string_view key);

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireColourTags> {
    std::size_t operator()(const ov::wire::WireColourTags& t) const noexcept {
        return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(t.primaries) |
                                          (static_cast<std::uint32_t>(t.transfer) << 8) |
                                          (static_cast<std::uint32_t>(t.matrix) << 16) |
                                          (static_cast<std::uint32_t>(t.chromaLocation) << 24));
    }
};
