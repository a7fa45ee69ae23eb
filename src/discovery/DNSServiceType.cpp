/*
 * Checks service type text and, when it passes, wraps it unchanged in a value. `make` splits at
 * the dot, compares the transport exactly and hands the name without its underscore to
 * `isValidName`; any failed check gives none. `remote` relies on its own constant passing those
 * checks, since it dereferences the result untested.
 */
#include "discovery/DNSServiceType.h"

#include <algorithm>

namespace ov {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > 15) {
        return false;
    }
    if (!std::ranges::all_of(name, [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '-'; })) {
        return false;
    }
    if (!std::ranges::any_of(name, isAsciiLetter)) {
        return false;
    }
    if (name.front() == '-' || name.back() == '-') {
        return false;
    }
    return name.find("--") == std::string_view::npos;
}

} // namespace

std::optional<DNSServiceType> DNSServiceType::make(std::string_view text) {
    // Exactly one dot: a leading, trailing or doubled dot gives more than two pieces.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view service = text.substr(0, dot);
    const std::string_view transport = text.substr(dot + 1);
    if (transport != "_tcp" && transport != "_udp") {
        return std::nullopt;
    }
    // Emptiness is tested before `front`, which needs a character. The underscore does not count
    // toward the 15: "_ovremote" is measured as 8.
    if (service.empty() || service.front() != '_' || !isValidName(service.substr(1))) {
        return std::nullopt;
    }
    return DNSServiceType(std::string(text));
}

const DNSServiceType& DNSServiceType::remote() {
    static const DNSServiceType type = *make("_ovremote._udp");
    return type;
}

} // namespace ov
