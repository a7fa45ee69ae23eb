// Bodies of the size and scale values: descriptions and stored forms.
#include "core/time/DecimalText.h"
#include "core/common/StoredForm.h"
#include "core/display/BackingScale.h"
#include "core/display/DesktopScale.h"
#include "core/display/PhysicalSize.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"

#include <fmt/format.h>

#include <limits>

namespace ov {

std::int64_t PixelSize::pixelCount() const noexcept {
    // Must precede the multiplication: sides of -2 and -3 would otherwise give a count of 6.
    if (isEmpty()) {
        return 0;
    }
    std::int64_t product = 0;
    // Signed overflow is undefined in plain C++, so the builtin reports it instead. Both sides are
    // positive here, which means that an overflow can only go upwards and the largest value is the
    // right limit.
    if (__builtin_mul_overflow(width, height, &product)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return product;
}

std::string PixelSize::description() const { return fmt::format("{}\u00d7{} px", width, height); }
std::string PointSize::description() const { return fmt::format("{}\u00d7{} pt", width, height); }

std::string PhysicalSize::description() const {
    return shortestDecimalText(widthInMillimetres) + "\u00d7" + shortestDecimalText(heightInMillimetres) + " mm";
}

std::string BackingScale::description() const { return shortestDecimalText(factor) + "x"; }

std::string description(DesktopScale scale) { return fmt::format("{}x", factor(scale)); }

void to_json(nlohmann::json& json, const PixelSize& value) {
    // The list of key and value pairs becomes a JSON object. The reader below has to use the same
    // key texts.
    json = {{"width", value.width}, {"height", value.height}};
}

// No range is checked here; a zero or negative side is kept and shows up later through isEmpty.
void from_json(const nlohmann::json& json, PixelSize& value) {
    value.width = stored::readKey<std::int64_t>(json, "width");
    value.height = stored::readKey<std::int64_t>(json, "height");
}

void to_json(nlohmann::json& json, const PointSize& value) {
    json = {{"width", value.width}, {"height", value.height}};
}

void from_json(const nlohmann::json& json, PointSize& value) {
    value.width = stored::readKey<std::int64_t>(json, "width");
    value.height = stored::readKey<std::int64_t>(json, "height");
}

void to_json(nlohmann::json& json, const PhysicalSize& value) {
    // The unit is part of the keys, so the stored numbers are millimetres without conversion.
    json = {{"widthInMillimetres", value.widthInMillimetres}, {"heightInMillimetres", value.heightInMillimetres}};
}

void from_json(const nlohmann::json& json, PhysicalSize& value) {
    value.widthInMillimetres = stored::readKey<double>(json, "widthInMillimetres");
    value.heightInMillimetres = stored::readKey<double>(json, "heightInMillimetres");
}

// Stored as the bare factor, not as an object with a key.
void to_json(nlohmann::json& json, const BackingScale& value) { json = value.factor; }

// The factor is taken over without a validity test; DisplayPanel::isUsable asks the scale's
// isValid later.
void from_json(const nlohmann::json& json, BackingScale& value) { value.factor = stored::readDouble(json); }

void to_json(nlohmann::json& json, DesktopScale value) { json = factor(value); }

void from_json(const nlohmann::json& json, DesktopScale& value) {
    const std::int64_t raw = stored::readInt64(json);
    // Only raw values that name a DesktopScale get through. The test comes before the assignment,
    // so a refused number leaves the target unchanged, and the error text carries that number.
    const auto scale = desktopScaleFromRawValue(raw);
    if (!scale) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              fmt::format("Cannot initialize DesktopScale from invalid raw value {}", raw));
    }
    value = *scale;
}

} // namespace ov
