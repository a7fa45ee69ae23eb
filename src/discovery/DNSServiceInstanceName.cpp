#include "discovery/DNSServiceInstanceName.h"

#include "core/identity/RandomBytes.h"
#include "core/peer/TextPrefix.h"

#include <cstdint>

namespace ov {

namespace {

/// The length limit of one DNS label.
constexpr std::size_t labelLimit = 63;

} // namespace

std::string DNSServiceInstanceName::registrable(std::string_view name) {
    // The cut follows the full grapheme-cluster rules, so flags, Indic vowel signs and Korean
    // syllables spelled in jamo stay whole.
    return prefix(name, labelLimit);
}

std::string DNSServiceInstanceName::random(std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint64_t draw = 0;
        RandomBytes::fill(reinterpret_cast<std::uint8_t*>(&draw), sizeof draw);
        name.push_back(digits[draw >> 60]);
    }
    return name;
}

} // namespace ov
