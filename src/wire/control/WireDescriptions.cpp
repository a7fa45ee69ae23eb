/*
 * Moves the descriptions of a screen, its drawing area and its picture formats to and from JSON
 * fields. Panel and surface sizes are read strictly, so a value out of range fails the message,
 * while the numeric limits in format offers are clamped into range. The "formats" array is handled
 * element by element: the codec text picks the reader, and an element that cannot be used is
 * recorded as ignored without losing the others. The two messages at the end are built from these
 * parts.
 */
#include "wire/control/WireDescriptions.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

constexpr std::uint32_t kMinPixels = WirePanel::minimumPixels;
constexpr std::uint32_t kMaxPixels = WirePanel::maximumPixels;
// Rates are held unsigned but capped at the largest signed 64-bit value, 2^63 - 1.
constexpr std::uint64_t kMaxRate = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Strict read of a required size: 2 and 16384 pass, 1 and 16385 fail.
std::uint32_t pixels(FieldReader& r, std::string_view name) { return r.integer<std::uint32_t>(name, kMinPixels, kMaxPixels); }

/// Both members or neither: each present one is checked first, then a lone one fails
/// naming the other.
template <class T>
std::optional<std::pair<T, T>> pair(FieldReader& r, std::string_view first, std::string_view second, T lower, T upper) {
    const auto a = r.optionalInteger<T>(first, lower, upper);
    const auto b = r.optionalInteger<T>(second, lower, upper);
    if (a && !b) r.fail(FieldFault::missing, second);
    if (!a && b) r.fail(FieldFault::missing, first);
    // Past the two checks, a and b are both set or both empty, so testing a alone is enough before
    // both are dereferenced.
    if (!a) return std::nullopt;
    return std::pair{*a, *b};
}

}  // namespace

void WirePanel::write(ObjectFields& f) const {
    f.integer("pixelWidth", pixelWidth);
    f.integer("pixelHeight", pixelHeight);
    f.integer("pointWidth", pointWidth);
    f.integer("pointHeight", pointHeight);
    f.integer("scaleThousandths", scaleThousandths);
    f.integer("refreshRate", refreshRate);
    f.boolean("nativeModeActive", nativeModeActive);
    f.integer("notchPixelHeight", notchPixelHeight);
    // Both members are written together or not at all, because the reader refuses one without the
    // other.
    if (physicalSize) {
        f.integer("widthMillimetres", physicalSize->widthMillimetres);
        f.integer("heightMillimetres", physicalSize->heightMillimetres);
    }
}

WirePanel WirePanel::read(FieldReader& r) {
    WirePanel p;
    p.pixelWidth = pixels(r, "pixelWidth");
    p.pixelHeight = pixels(r, "pixelHeight");
    p.pointWidth = pixels(r, "pointWidth");
    p.pointHeight = pixels(r, "pointHeight");
    p.scaleThousandths = r.integer<std::uint32_t>("scaleThousandths", scaleMinimum, scaleMaximum);
    p.refreshRate = r.integer<std::uint32_t>("refreshRate", refreshRateMinimum, refreshRateMaximum);
    p.nativeModeActive = r.boolean("nativeModeActive");
    // Zero is allowed here, unlike the other pixel sizes, whose lower bound is 2.
    p.notchPixelHeight = r.integer<std::uint32_t>("notchPixelHeight", 0, kMaxPixels);
    if (const auto size = pair<std::uint32_t>(r, "widthMillimetres", "heightMillimetres", millimetreMinimum, millimetreMaximum)) {
        p.physicalSize = WirePhysicalSize{size->first, size->second};
    }
    return p;
}

void WireSurface::write(ObjectFields& f) const {
    f.integer("pixelWidth", pixelWidth);
    f.integer("pixelHeight", pixelHeight);
    f.integer("pointWidth", pointWidth);
    f.integer("pointHeight", pointHeight);
    // A surface with just one backing value set is written without either, since the reader would
    // fail on a lone one. Such a half-set value therefore does not survive a round trip.
    if (backingPixelWidth && backingPixelHeight) {
        f.integer("backingPixelWidth", *backingPixelWidth);
        f.integer("backingPixelHeight", *backingPixelHeight);
    }
}

WireSurface WireSurface::read(FieldReader& r) {
    WireSurface s;
    s.pixelWidth = pixels(r, "pixelWidth");
    s.pixelHeight = pixels(r, "pixelHeight");
    s.pointWidth = pixels(r, "pointWidth");
    s.pointHeight = pixels(r, "pointHeight");
    if (const auto backing = pair<std::uint32_t>(r, "backingPixelWidth", "backingPixelHeight", kMinPixels, kMaxPixels)) {
        s.backingPixelWidth = backing->first;
        s.backingPixelHeight = backing->second;
    }
    return s;
}

void WireFormatOffer::write(ObjectFields& f) const {
    f.token("codec", codec);
    f.token("layout", layout);
    f.integerIfPresent("maximumWidth", maximumWidth);
    f.integerIfPresent("maximumHeight", maximumHeight);
    f.integerIfPresent("maximumFrameRate", maximumFrameRate);
    f.integerIfPresent("maximumPixelRate", maximumPixelRate);
    f.booleanIfPresent("hardwareDecode", hardwareDecode);
    f.booleanIfPresent("hardwareDecodeAtMaximumSize", hardwareDecodeAtMaximumSize);
}

std::optional<WireFormatOffer> WireFormatOffer::read(FieldReader& r) {
    // Both names are read as plain text and looked up afterwards, so an unknown one ends in an
    // empty result. That lets StatedFormats::read skip this offer and keep the rest of the array.
    const std::string codec = r.string("codec", FieldReader::maximumTokenBytes);
    const std::string layout = r.string("layout", FieldReader::maximumTokenBytes);
    const auto knownCodec = fromToken<WireCodec>(codec);
    const auto knownLayout = fromToken<WirePixelLayout>(layout);
    if (!knownCodec || !knownLayout) {
        return std::nullopt;
    }
    WireFormatOffer o;
    o.codec = *knownCodec;
    o.layout = *knownLayout;
    // Limits are clamped instead of refused: a stated width of 20000 becomes 16384 and a width of
    // 1 becomes 2. An absent limit stays empty.
    o.maximumWidth = r.optionalClampedInteger<std::uint32_t>("maximumWidth", kMinPixels, kMaxPixels);
    o.maximumHeight = r.optionalClampedInteger<std::uint32_t>("maximumHeight", kMinPixels, kMaxPixels);
    o.maximumFrameRate = r.optionalClampedInteger<std::uint32_t>("maximumFrameRate", 1, 1000);
    o.maximumPixelRate = r.optionalClampedInteger<std::uint64_t>("maximumPixelRate", 1, kMaxRate);
    o.hardwareDecode = r.optionalBool("hardwareDecode");
    o.hardwareDecodeAtMaximumSize = r.optionalBool("hardwareDecodeAtMaximumSize");
    return o;
}

void WireBC7Offer::write(ObjectFields& f) const {
    // These two texts are matched literally in StatedFormats::read, which picks the BC7 reader by
    // them; change both places together. WireBC7Offer::read itself does not look at them.
    f.string("codec", "bc7");
    f.string("layout", "bc7Block");
    f.integer("maximumWidth", maximumWidth);
    f.integer("maximumHeight", maximumHeight);
    f.integer("tile", tileSize);
    f.token("compression", compression);
    f.boolean("layer", layer);
    f.boolean("full", full);
    f.integerIfPresent("composeRate", composeRate);
}

WireBC7Offer WireBC7Offer::read(FieldReader& r) {
    WireBC7Offer o;
    // The clamping read treats the member as optional, so absence is turned into a fault by hand.
    // Both checks must stay ahead of the dereferences below.
    const auto width = r.optionalClampedInteger<std::uint32_t>("maximumWidth", kMinPixels, kMaxPixels);
    if (!width) r.fail(FieldFault::missing, "maximumWidth");
    const auto height = r.optionalClampedInteger<std::uint32_t>("maximumHeight", kMinPixels, kMaxPixels);
    if (!height) r.fail(FieldFault::missing, "maximumHeight");
    o.maximumWidth = *width;
    o.maximumHeight = *height;
    // An absent tile size gives 64; a stated one is clamped, so 2 becomes 4.
    o.tileSize = r.optionalClampedInteger<std::uint32_t>("tile", 4, kMaxPixels).value_or(standardTileSize);
    // An absent member means lz4. The unrecognised value is passed as the fallback for a name
    // outside the token table, which keeps the two cases apart.
    o.compression = r.optionalToken<WireTileCompression>("compression", WireTileCompression::unrecognised)
                        .value_or(WireTileCompression::lz4);
    o.layer = r.optionalBool("layer").value_or(false);
    o.full = r.optionalBool("full").value_or(false);
    o.composeRate = r.optionalClampedInteger<std::uint64_t>("composeRate", 1, kMaxRate);
    return o;
}

void StatedFormats::write(ObjectFields& f, const std::vector<WireFormatOffer>& formats, const std::optional<WireBC7Offer>& bc7) {
    f.key("formats");
    // The array is appended by hand to the same buffer the fields are written to, so the key has
    // to be written before the opening bracket.
    auto& out = f.bytes();
    out.push_back('[');
    // Shared by the plain offers and the BC7 offer, so a comma separates the two groups, yet a BC7
    // offer on its own gets no leading comma.
    bool first = true;
    auto element = [&](const auto& offer) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('{');
        ObjectFields inner(out);
        offer.write(inner);
        out.push_back('}');
    };
    for (const auto& offer : formats) element(offer);
    if (bc7) element(*bc7);
    out.push_back(']');
}

std::optional<StatedFormats> StatedFormats::read(FieldReader& r, bool required) {
    const auto* elements = r.optionalArray("formats", WireFormatOffer::maximumCount);
    if (elements == nullptr) {
        if (required) r.fail(FieldFault::missing, "formats");
        return std::nullopt;
    }
    StatedFormats result;
    for (std::size_t i = 0; i < elements->size(); ++i) {
        // Names the element by its position, for faults and ignored records. The inner reader gets
        // a copy extended with a dot, so the original is still whole when it is moved further
        // down.
        std::string path = r.elementPath("formats", i);
        const auto* object = (*elements)[i].as<StructuredObject>();
        if (object == nullptr) r.failAtPath(FieldFault::wrongType, std::move(path));
        FieldReader inner(r.subject(), *object, path + ".");
        const std::string codec = inner.string("codec", FieldReader::maximumTokenBytes);
        bool kept = false;
        // A BC7 element is kept only if its layout matches and none was kept before. One with
        // another layout does not block a later good one, and a BC7 element never reaches the
        // general offer reader.
        if (codec == "bc7") {
            const std::string layout = inner.string("layout", FieldReader::maximumTokenBytes);
            if (layout == "bc7Block" && !result.bc7) {
                result.bc7 = WireBC7Offer::read(inner);
                kept = true;
            }
        } else if (auto offer = WireFormatOffer::read(inner)) {
            result.formats.push_back(*offer);
            kept = true;
        }
        // The outer reader adopts the inner one only for a kept element; a skipped element leaves
        // just its path in the ignored records.
        if (kept) {
            r.adopt(inner);
        } else {
            r.recordIgnored(std::move(path));
        }
    }
    return result;
}

void PanelChanged::write(ObjectFields& f) const {
    f.object("panel", [&](ObjectFields& inner) { panel.write(inner); });
    f.object("surface", [&](ObjectFields& inner) { surface.write(inner); });
    // Writes its own key, so "formats" stands beside "panel" and "surface" in the message object.
    StatedFormats::write(f, formats, bc7);
    f.tokenIfPresent("deviceKind", deviceKind);
}

PanelChanged PanelChanged::read(FieldReader& r) {
    PanelChanged p;
    p.panel = r.nested("panel", WirePanel::read);
    p.surface = r.nested("surface", WireSurface::read);
    // Because the array is required here, absence fails inside the call and the result always
    // holds a value, which is why it is dereferenced unchecked. An empty array is still accepted.
    auto stated = StatedFormats::read(r, true);
    p.formats = std::move(stated->formats);
    p.bc7 = stated->bc7;
    p.deviceKind = r.optionalToken<WireDeviceKind>("deviceKind");
    return p;
}

void SurfaceChanged::write(ObjectFields& f) const {
    f.object("surface", [&](ObjectFields& inner) { surface.write(inner); });
}

SurfaceChanged SurfaceChanged::read(FieldReader& r) { return {r.nested("surface", WireSurface::read)}; }

}  // namespace ov::wire
