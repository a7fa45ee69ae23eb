/*
 * Defines the value types that describe a display's screen, the area drawn into and the picture
 * formats it takes, plus two messages that carry them. Ranges are applied by the read functions,
 * not by the types or their writers, so a value built in code can hold anything its integer type
 * allows. Equality compares member by member, and the hashes at the end cover the same members for
 * the four types that have one. A new member therefore needs care in writing, reading and hashing
 * alike.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/common/HashCombine.h"
#include "wire/framing/MessageKind.h"
#include "wire/media/WireCodec.h"
#include "wire/media/WirePixelLayout.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

// Each length is read as 1 to 100000 millimetres, and the pair is stated as a whole or left out.
struct WirePhysicalSize {
    std::uint32_t widthMillimetres = 0;
    std::uint32_t heightMillimetres = 0;
    friend constexpr bool operator==(const WirePhysicalSize&, const WirePhysicalSize&) = default;
};

/// The physical screen the picture is shown on. Ranges apply when reading; all are strict.
struct WirePanel {
    // These two pixel bounds also serve the surface, the format offers and the BC7 offer, so
    // changing them affects all of those readers.
    static constexpr std::uint32_t minimumPixels = 2;
    static constexpr std::uint32_t maximumPixels = 16384;
    // In thousandths: 250 is a scale of 0.25 and 8000 a scale of 8.
    static constexpr std::uint32_t scaleMinimum = 250, scaleMaximum = 8000;
    static constexpr std::uint32_t refreshRateMinimum = 1, refreshRateMaximum = 1000;
    static constexpr std::uint32_t millimetreMinimum = 1, millimetreMaximum = 100000;

    // The zero defaults lie below the reader's minimum of 2, so a panel must be filled in before
    // it is written, or the receiver refuses it.
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t pointWidth = 0;
    std::uint32_t pointHeight = 0;
    // Fixed-point scale without fractions on the wire: 2000 stands for 2.0 and 1500 for 1.5.
    std::uint32_t scaleThousandths = 0;
    std::uint32_t refreshRate = 0;
    bool nativeModeActive = false;
    // From 0 to 16384 when read.
    std::uint32_t notchPixelHeight = 0;
    // Empty when neither millimetre member was present.
    std::optional<WirePhysicalSize> physicalSize;

    void write(ObjectFields& fields) const;
    static WirePanel read(FieldReader& reader);
    friend constexpr bool operator==(const WirePanel&, const WirePanel&) = default;
};

/// The area the computer's picture is drawn into.
struct WireSurface {
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t pointWidth = 0;
    std::uint32_t pointHeight = 0;
    // Set both backing sizes or neither: the writer leaves both out if one is missing, and the
    // reader fails on a lone one.
    std::optional<std::uint32_t> backingPixelWidth;
    std::optional<std::uint32_t> backingPixelHeight;

    void write(ObjectFields& fields) const;
    static WireSurface read(FieldReader& reader);
    friend constexpr bool operator==(const WireSurface&, const WireSurface&) = default;
};

/// One picture format the display takes.
struct WireFormatOffer {
    // Bounds the length of the "formats" array when StatedFormats::read fetches it.
    static constexpr std::size_t maximumCount = 16;

    WireCodec codec = WireCodec::raw;
    WirePixelLayout layout = WirePixelLayout::bgra;
    // An empty limit means none was stated. Stated limits outside the reader's range are moved to
    // its nearest bound, not refused.
    std::optional<std::uint32_t> maximumWidth;
    std::optional<std::uint32_t> maximumHeight;
    std::optional<std::uint32_t> maximumFrameRate;
    std::optional<std::uint64_t> maximumPixelRate;
    // Three states: stated true, stated false, or not stated at all.
    std::optional<bool> hardwareDecode;
    std::optional<bool> hardwareDecodeAtMaximumSize;

    void write(ObjectFields& fields) const;
    /// None when the codec or layout token is unknown (the offer is skipped).
    static std::optional<WireFormatOffer> read(FieldReader& reader);
    friend constexpr bool operator==(const WireFormatOffer&, const WireFormatOffer&) = default;
};

// The numbers are fixed because wireTileCompression maps raw bytes to them. The unrecognised value
// lets an offer be kept even though its compression name is not known.
enum class WireTileCompression : std::uint8_t { lz4 = 1, unrecognised = 255 };

// Pairs each value with its text on the wire; a new enumerator needs an entry here and a larger
// array size.
template <>
struct WireTokenTable<WireTileCompression> {
    static constexpr std::array<std::pair<WireTileCompression, std::string_view>, 2> entries{
        {{WireTileCompression::lz4, "lz4"}, {WireTileCompression::unrecognised, "unrecognised"}}};
};

// Compares against known values instead of casting, so 0 and 2 to 254 give none and never become
// an enum value without a name. A new enumerator needs its own line here.
constexpr std::optional<WireTileCompression> wireTileCompression(std::uint8_t raw) noexcept {
    if (raw == 1) return WireTileCompression::lz4;
    if (raw == 255) return WireTileCompression::unrecognised;
    return std::nullopt;
}

/// The offer to take pictures as BC7-compressed tiles; one more element of "formats".
struct WireBC7Offer {
    // Also what the reader assumes when an offer states no tile size.
    static constexpr std::uint32_t standardTileSize = 64;

    // Width and height are required on reading, unlike the limits of WireFormatOffer.
    std::uint32_t maximumWidth = 0;
    std::uint32_t maximumHeight = 0;
    std::uint32_t tileSize = standardTileSize;
    WireTileCompression compression = WireTileCompression::lz4;
    // Both flags are written every time but may be absent when read, which counts as false.
    bool layer = false;
    bool full = false;
    std::optional<std::uint64_t> composeRate;

    void write(ObjectFields& fields) const;
    static WireBC7Offer read(FieldReader& reader);
    friend constexpr bool operator==(const WireBC7Offer&, const WireBC7Offer&) = default;
};

enum class WireDeviceKind : std::uint8_t { iPad, iPhone };

template <>
struct WireTokenTable<WireDeviceKind> {
    static constexpr std::array<std::pair<WireDeviceKind, std::string_view>, 2> entries{
        {{WireDeviceKind::iPad, "iPad"}, {WireDeviceKind::iPhone, "iPhone"}}};
};

/// What reading a "formats" array yields.
struct StatedFormats {
    // Keeps the order of the array, leaving out skipped elements.
    std::vector<WireFormatOffer> formats;
    // The first usable BC7 element, wherever it stood in the array; its position is not kept.
    std::optional<WireBC7Offer> bc7;

    /// Writes "formats": every offer in order, then the BC7 offer as the last element.
    static void write(ObjectFields& fields, const std::vector<WireFormatOffer>& formats, const std::optional<WireBC7Offer>& bc7);
    /// None when "formats" is absent and not required. Unknown formats and further BC7
    /// elements are skipped and reported as ignored.
    static std::optional<StatedFormats> read(FieldReader& reader, bool required);
    friend bool operator==(const StatedFormats&, const StatedFormats&) = default;
};

// Carries the full description. Panel, surface and the "formats" array must be present when read;
// the BC7 offer and the device kind may be missing.
struct PanelChanged {
    static constexpr MessageKind kind = MessageKind::panelChanged;
    WirePanel panel;
    WireSurface surface;
    std::vector<WireFormatOffer> formats;
    std::optional<WireBC7Offer> bc7;
    std::optional<WireDeviceKind> deviceKind;

    void write(ObjectFields& fields) const;
    static PanelChanged read(FieldReader& reader);
    friend bool operator==(const PanelChanged&, const PanelChanged&) = default;
};

// Carries the surface alone, so it says nothing about the panel or formats.
struct SurfaceChanged {
    static constexpr MessageKind kind = MessageKind::surfaceChanged;
    WireSurface surface;

    void write(ObjectFields& fields) const;
    static SurfaceChanged read(FieldReader& reader);
    friend constexpr bool operator==(const SurfaceChanged&, const SurfaceChanged&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WirePanel> {
    std::size_t operator()(const ov::wire::WirePanel& p) const noexcept {
        std::size_t seed = ov::hashValues(p.pixelWidth, p.pixelHeight, p.pointWidth, p.pointHeight, p.scaleThousandths,
                                          p.refreshRate, p.notchPixelHeight, p.nativeModeActive);
        // The size is mixed in only when present. Equal panels agree on its presence and so take
        // the same branch, which keeps their hashes equal.
        if (p.physicalSize) {
            ov::hashInto(seed, p.physicalSize->widthMillimetres);
            ov::hashInto(seed, p.physicalSize->heightMillimetres);
        }
        return seed;
    }
};

template <>
struct std::hash<ov::wire::WireSurface> {
    // The backing sizes go in as optionals, so an empty one needs no branch here.
    std::size_t operator()(const ov::wire::WireSurface& s) const noexcept {
        return ov::hashValues(s.pixelWidth, s.pixelHeight, s.pointWidth, s.pointHeight, s.backingPixelWidth,
                              s.backingPixelHeight);
    }
};

template <>
struct std::hash<ov::wire::WireFormatOffer> {
    // Covers every member that equality compares, so two offers that differ in just one limit can
    // hash apart.
    std::size_t operator()(const ov::wire::WireFormatOffer& o) const noexcept {
        return ov::hashValues(o.codec, o.layout, o.maximumWidth, o.maximumHeight, o.maximumFrameRate,
                              o.maximumPixelRate, o.hardwareDecode, o.hardwareDecodeAtMaximumSize);
    }
};

template <>
struct std::hash<ov::wire::WireBC7Offer> {
    std::size_t operator()(const ov::wire::WireBC7Offer& o) const noexcept {
        return ov::hashValues(o.maximumWidth, o.maximumHeight, o.tileSize, o.compression, o.layer, o.full,
                              o.composeRate);
    }
};
