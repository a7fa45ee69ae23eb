/*
 * Reads and writes points and rectangles of the picture as whole millionths, clamping values that
 * lie out of range. A point puts its members straight into the object it is given, and a rectangle
 * reuses that for its origin.
 */
#include "wire/control/WirePicturePoint.h"

#include "wire/control/InputReading.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void WirePicturePoint::write(ObjectFields& fields) const {
    fields.integer("x", xMillionths);
    fields.integer("y", yMillionths);
}

WirePicturePoint WirePicturePoint::read(FieldReader& reader) {
    const std::uint32_t x = requiredClamped(reader, "x", TouchInputUnits::fractions);
    const std::uint32_t y = requiredClamped(reader, "y", TouchInputUnits::fractions);
    return {x, y};
}

std::optional<WirePicturePoint> WirePicturePoint::readIfPresent(FieldReader& reader) {
    constexpr auto range = TouchInputUnits::fractions;
    const auto x = reader.optionalClampedInteger<std::uint32_t>("x", range.lower, range.upper);
    const auto y = reader.optionalClampedInteger<std::uint32_t>("y", range.lower, range.upper);
    if (!x && !y) {
        return std::nullopt;
    }
    // At most one value is missing from here on. Either check throws if it is, so both
    // dereferences below have a value.
    if (!x) {
        reader.fail(FieldFault::missing, "x");
    }
    if (!y) {
        reader.fail(FieldFault::missing, "y");
    }
    return WirePicturePoint{*x, *y};
}

void WirePictureRect::write(ObjectFields& fields, std::string_view key) const {
    fields.object(key, [this](ObjectFields& inner) {
        // The origin has no key of its own: "x" and "y" land beside "width" and "height". The left
        // half of the picture is x 0, y 0, width 500000, height 1000000.
        origin.write(inner);
        inner.integer("width", widthMillionths);
        inner.integer("height", heightMillionths);
    });
}

// Expects a reader already placed on the nested object, whereas write opens that object itself
// under its key.
WirePictureRect WirePictureRect::read(FieldReader& reader) {
    const WirePicturePoint origin = WirePicturePoint::read(reader);
    const std::uint32_t width = requiredClamped(reader, "width", TouchInputUnits::fractions);
    const std::uint32_t height = requiredClamped(reader, "height", TouchInputUnits::fractions);
    return {origin, width, height};
}

}  // namespace ov::wire
