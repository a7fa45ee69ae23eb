#include "wire/control/CursorMessages.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {
namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t millionths = 1'000'000;

bool isPNG(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin());
}

/// Standard Base64 with its "=" padding, appended straight into the body.
void appendBase64(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[(n >> 18) & 63]));
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[(n >> 12) & 63]));
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[(n >> 6) & 63]));
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[n & 63]));
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            n |= std::uint32_t{bytes[i + 1]} << 8;
        }
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[(n >> 18) & 63]));
        out.push_back(static_cast<std::uint8_t>(base64Alphabet[(n >> 12) & 63]));
        out.push_back(rest == 2 ? static_cast<std::uint8_t>(base64Alphabet[(n >> 6) & 63]) : '=');
        out.push_back('=');
    }
}

constexpr std::array<std::int8_t, 256> base64Values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < base64Alphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(base64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}();

/// Strict standard Base64: whole quads, padding only at the end, nothing outside the alphabet
/// (no blanks, no line breaks).
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::int8_t v = 0;
            if (j < digits) {
                v = base64Values[static_cast<std::uint8_t>(text[i + j])];
                if (v < 0) {
                    return std::nullopt;
                }
            }
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        bytes.push_back(static_cast<std::uint8_t>(n >> 16));
        if (digits >= 3) {
            bytes.push_back(static_cast<std::uint8_t>(n >> 8));
        }
        if (digits == 4) {
            bytes.push_back(static_cast<std::uint8_t>(n));
        }
    }
    return bytes;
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
    appendBase64(image, out);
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
    auto image = decodeBase64(text);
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
