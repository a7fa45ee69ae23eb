#include "wire/control/CursorMessages.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "wire/text/Base64.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {
namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t millionths = 1'000'000;

bool isPNG(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin());
}

[[noreturn]] void refuse(MessageKind kind, std::string_view field) {
    throw WireError::valueOutOfRange(kind, std::string(field));
}

}  // namespace

void CursorShape::write(ObjectFields& fields) const {
    if (!isPNG(image) || (image.size() + 2) / 3 * 4 > maximumImageTextBytes) {
        throw isPNG(image) ? WireError::valueOutOfRange(kind, "image") : WireError::unsupportedValue(kind, "image");
    }
    const std::pair<std::string_view, std::uint32_t> sizes[] = {
        {"pixelWidth", pixelWidth}, {"pixelHeight", pixelHeight},
        {"widthMillionths", widthMillionths}, {"heightMillionths", heightMillionths}};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t upper = i < 2 ? maximumPixelDimension : millionths;
        if (sizes[i].second < 1 || sizes[i].second > upper) {
            refuse(kind, sizes[i].first);
        }
    }
    if (hotspotXMillionths > millionths) {
        refuse(kind, "hotspotXMillionths");
    }
    if (hotspotYMillionths > millionths) {
        refuse(kind, "hotspotYMillionths");
    }
    fields.key("image");
    auto& out = fields.bytes();
    out.push_back('"');
    Base64::append(image, out);
    out.push_back('"');
    fields.integer("pixelWidth", pixelWidth);
    fields.integer("pixelHeight", pixelHeight);
    fields.integer("widthMillionths", widthMillionths);
    fields.integer("heightMillionths", heightMillionths);
    fields.integer("hotspotXMillionths", hotspotXMillionths);
    fields.integer("hotspotYMillionths", hotspotYMillionths);
}

CursorShape CursorShape::read(FieldReader& reader) {
    CursorShape shape;
    const std::string text = reader.string("image", maximumImageTextBytes);
    auto image = Base64::decode(text, Base64::UnusedBits::ignored);
    if (!image || !isPNG(*image)) {
        reader.fail(FieldFault::unsupported, "image");
    }
    shape.image = std::move(*image);
    shape.pixelWidth = reader.integer<std::uint32_t>("pixelWidth", 1, maximumPixelDimension);
    shape.pixelHeight = reader.integer<std::uint32_t>("pixelHeight", 1, maximumPixelDimension);
    shape.widthMillionths = reader.integer<std::uint32_t>("widthMillionths", 1, millionths);
    shape.heightMillionths = reader.integer<std::uint32_t>("heightMillionths", 1, millionths);
    shape.hotspotXMillionths = reader.integer<std::uint32_t>("hotspotXMillionths", 0, millionths);
    shape.hotspotYMillionths = reader.integer<std::uint32_t>("hotspotYMillionths", 0, millionths);
    return shape;
}

void CursorPosition::write(ObjectFields& fields) const {
    if (sampled && *sampled == 0) {
        refuse(kind, "sampled");
    }
    const auto* visible = std::get_if<CursorPlacement::Visible>(&placement.value);
    if (visible != nullptr && visible->xMillionths > millionths) {
        refuse(kind, "xMillionths");
    }
    if (visible != nullptr && visible->yMillionths > millionths) {
        refuse(kind, "yMillionths");
    }
    fields.integer("sequence", sequence);
    fields.boolean("visible", visible != nullptr);
    if (visible != nullptr) {
        fields.integer("xMillionths", visible->xMillionths);
        fields.integer("yMillionths", visible->yMillionths);
    }
    fields.integerIfPresent("sampled", sampled);
}

CursorPosition CursorPosition::read(FieldReader& reader) {
    constexpr auto maximum = std::numeric_limits<std::uint64_t>::max();
    CursorPosition position;
    position.sequence = reader.integer<std::uint64_t>("sequence", 0, maximum);
    const bool visible = reader.boolean("visible");
    const auto x = reader.optionalInteger<std::uint32_t>("xMillionths", 0, millionths);
    const auto y = reader.optionalInteger<std::uint32_t>("yMillionths", 0, millionths);
    const auto sampled = reader.optionalInteger<std::uint64_t>("sampled", 0, maximum);
    position.sampled = sampled && *sampled != 0 ? sampled : std::nullopt;
    if (!visible) {
        position.placement = CursorPlacement::hidden();
        return position;
    }
    if (!x) {
        reader.fail(FieldFault::missing, "xMillionths");
    }
    if (!y) {
        reader.fail(FieldFault::missing, "yMillionths");
    }
    position.placement = CursorPlacement::visible(*x, *y);
    return position;
}

}  // namespace ov::wire
