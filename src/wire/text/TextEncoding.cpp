/*
 * Appends decimal digits and quoted JSON strings byte by byte to the end of a caller's buffer,
 * leaving what it already holds untouched. Signs are not handled here: appendInteger in the header
 * writes the minus and passes the magnitude on.
 */
#include "wire/text/TextEncoding.h"

#include <algorithm>

namespace ov::wire {

void TextEncoding::appendMagnitude(std::uint64_t magnitude, std::vector<std::uint8_t>& out) {
    // Digits least significant first, then the run is reversed in place: no temporary.
    const std::size_t start = out.size();
    // The body runs once even for 0, so zero becomes "0" and not an empty run; 305 is pushed as 5,
    // 0, 3.
    do {
        out.push_back(static_cast<std::uint8_t>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

void TextEncoding::appendString(std::string_view text, std::vector<std::uint8_t>& out) {
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, byte 0xC3 would be negative, fall below 0x20 and be escaped;
        // unsigned, it passes through.
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
            case '"': out.push_back('\\'); out.push_back('"'); break;
            case '\\': out.push_back('\\'); out.push_back('\\'); break;
            case 0x09: out.push_back('\\'); out.push_back('t'); break;
            case 0x0A: out.push_back('\\'); out.push_back('n'); break;
            case 0x0D: out.push_back('\\'); out.push_back('r'); break;
            default:
                if (b < 0x20) {
                    out.insert(out.end(), {'\\', 'u', '0', '0'});
                    out.push_back(static_cast<std::uint8_t>(hexDigits[b >> 4]));
                    out.push_back(static_cast<std::uint8_t>(hexDigits[b & 0x0F]));
                } else {
                    out.push_back(b);
                }
        }
    }
    out.push_back('"');
}

}  // namespace ov::wire
