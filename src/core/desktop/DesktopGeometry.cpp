/*
 * Formats desktop geometry as text and converts it to and from JSON. Writers and readers pair up
 * by key name, so a renamed key must change in both, and records stored under the old name would
 * no longer match.
 */
#include "core/desktop/DesktopGeometry.h"

#include "core/settings/StoredReaders.h"

#include <fmt/format.h>

namespace ov {

std::string DesktopPoint::description() const {
    return fmt::format("({}, {})", x, y);
}

std::string DesktopRect::description() const {
    return fmt::format("{}\u00d7{} at {}", size.width, size.height, origin.description());
}

void to_json(nlohmann::json& json, const DesktopPoint& value) {
    json = {{"x", value.x}, {"y", value.y}};
}

void from_json(const nlohmann::json& json, DesktopPoint& value) {
    value.x = stored::readKey<std::int64_t>(json, "x");
    value.y = stored::readKey<std::int64_t>(json, "y");
}

void to_json(nlohmann::json& json, const DesktopRect& value) {
    // The point and the size are converted by their own `to_json` overloads, giving nested
    // objects.
    json = {{"origin", value.origin}, {"size", value.size}};
}

void from_json(const nlohmann::json& json, DesktopRect& value) {
    value.origin = stored::readKey<DesktopPoint>(json, "origin");
    value.size = stored::readKey<PointSize>(json, "size");
}

OV_DEFINE_STORED_ENUM(DisplaySide)

void to_json(nlohmann::json& json, const ArrangementRecord& value) {
    // This assignment replaces the whole value, so "side" has to be added after it or it would be
    // lost.
    json = {
        {"x", value.frame.origin.x},
        {"y", value.frame.origin.y},
        {"width", value.frame.size.width},
        {"height", value.frame.size.height},
    };
    stored::writeOptional(json, "side", value.side);
}

void from_json(const nlohmann::json& json, ArrangementRecord& value) {
    // The frame's numbers are read one by one because the record is flat; the `DesktopRect` reader
    // expects "origin" and "size" objects.
    value.frame.origin.x = stored::readKey<std::int64_t>(json, "x");
    value.frame.origin.y = stored::readKey<std::int64_t>(json, "y");
    value.frame.size.width = stored::readKey<std::int64_t>(json, "width");
    value.frame.size.height = stored::readKey<std::int64_t>(json, "height");
    value.side = stored::readOptionalKey<DisplaySide>(json, "side");
}

void to_json(nlohmann::json& json, DisplayIdentityShift value) {
    json = value.value;
}

void from_json(const nlohmann::json& json, DisplayIdentityShift& value) {
    // Reads the JSON value itself, not a key, to match the bare number written above.
    value.value = stored::readNarrowInteger<std::uint32_t>(json);
}

} // namespace ov
