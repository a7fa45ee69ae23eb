/*
 * Reads and writes the hardware addresses for waking a computer, with an optional port and, in the
 * larger body, its IP hosts. Entries in the lists are judged one by one: a badly formed one is
 * dropped and reported as ignored, and the rest are kept. The body still fails if no hardware
 * address is left, whereas hosts may end up empty. The parsers accept one strict spelling, which
 * the text function also produces for IP addresses.
 */
#include "wire/control/WakeAddresses.h"

#include <fmt/format.h>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

// Wider than the 17 characters of a valid address, so an entry of 20 is within the limit and is
// left to isWellFormed to drop.
constexpr std::size_t maximumAddressBytes = 64;

// Uppercase digits give -1 like any other character, so each address has a single accepted
// spelling.
constexpr int lowerHexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::vector<std::uint8_t>> ipv4Octets(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4);
    std::size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.') {
                return std::nullopt;
            }
            ++position;
        }
        const std::size_t start = position;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less. A fourth digit is left unread
        // and then fails the check for the dot or for the end of the text.
        while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
        }
        const std::size_t digits = position - start;
        // A lone "0" is valid, but "07" is refused for its leading zero and "256" for its size.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (position != text.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ipv6Octets(std::string_view text) {
    // Eight groups of four digits and seven colons make 39 characters. Shortened forms with "::"
    // are not accepted, and the fixed length keeps the indexing below in bounds.
    if (text.size() != 39) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(16);
    for (std::size_t group = 0; group < 8; ++group) {
        // Groups start at 0, 5, 10 and so on up to 35, with the colon just before each one but the
        // first.
        const std::size_t at = group * 5;
        if (group > 0 && text[at - 1] != ':') {
            return std::nullopt;
        }
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = lowerHexValue(text[at + i]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // High byte first: the group "12ab" gives 0x12 and then 0xab, the second cast dropping the
        // upper bits.
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

/// Reads an array of strings and keeps those `keep` accepts; the others are reported
/// by their element path.
template <class Keep>
std::optional<std::vector<std::string>> keptStrings(FieldReader& reader, std::string_view key, std::size_t maximumCount,
                                                    std::size_t maximumBytes, Keep&& keep) {
    // No value means the key was absent; an empty vector means that no entry was kept.
    // WakeAddresses::read reports the two as different faults.
    auto texts = reader.optionalStrings(key, maximumCount, maximumBytes);
    if (!texts) {
        return std::nullopt;
    }
    std::vector<std::string> kept;
    kept.reserve(texts->size());
    for (std::size_t i = 0; i < texts->size(); ++i) {
        if (keep((*texts)[i])) {
            kept.push_back(std::move((*texts)[i]));
        } else {
            // The index is the position in the received array, not in kept, so the path names the
            // entry as it was sent.
            reader.recordIgnored(reader.elementPath(key, i));
        }
    }
    return kept;
}

}  // namespace

bool WakeAddresses::isWellFormed(std::string_view address) noexcept {
    if (address.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Six pairs and five colons make 17 characters, with the colons at positions 2, 5, 8, 11
        // and 14.
        if (i % 3 == 2) {
            if (address[i] != ':') {
                return false;
            }
        } else if (lowerHexValue(address[i]) < 0) {
            return false;
        }
    }
    return true;
}

void WakeAddresses::write(ObjectFields& fields) const {
    fields.strings("addresses", addresses);
    fields.integerIfPresent("wakePort", wakePort);
}

WakeAddresses WakeAddresses::read(FieldReader& reader) {
    WakeAddresses body;
    auto kept = keptStrings(reader, "addresses", maximumCount, maximumAddressBytes,
                            [](const std::string& a) { return isWellFormed(a); });
    if (!kept) {
        reader.fail(FieldFault::missing, "addresses");
    }
    if (kept->empty()) {
        reader.fail(FieldFault::outOfRange, "addresses");
    }
    body.addresses = std::move(*kept);
    body.wakePort = reader.optionalInteger<std::uint16_t>("wakePort", 1, 65535);
    return body;
}

std::optional<std::vector<std::uint8_t>> ComputerWakeAddresses::octets(std::string_view text) {
    // Length alone decides, since the longest IPv4 text has 15 characters.
    return text.size() == 39 ? ipv6Octets(text) : ipv4Octets(text);
}

std::optional<std::string> ComputerWakeAddresses::text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 4) {
        return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    if (bytes.size() == 16) {
        std::string out;
        out.reserve(39);
        for (std::size_t i = 0; i < 16; i += 2) {
            if (i > 0) {
                out.push_back(':');
            }
            // Padding to four digits keeps the text at the 39 characters octets expects: bytes
            // 0x00 and 0x0a give "000a". Lengths other than 4 and 16 yield no text.
            fmt::format_to(std::back_inserter(out), "{:04x}", (unsigned{bytes[i]} << 8) | bytes[i + 1]);
        }
        return out;
    }
    return std::nullopt;
}

void ComputerWakeAddresses::write(ObjectFields& fields) const {
    // The wake members go into the same object as "hosts", not into a nested one, and read takes
    // them from the same reader.
    wake.write(fields);
    if (!hosts.empty()) {
        fields.strings("hosts", hosts);
    }
}

ComputerWakeAddresses ComputerWakeAddresses::read(FieldReader& reader) {
    ComputerWakeAddresses body;
    body.wake = WakeAddresses::read(reader);
    auto kept = keptStrings(reader, "hosts", maximumHosts, maximumHostBytes,
                            [](const std::string& host) { return octets(host).has_value(); });
    // An absent list and one whose entries were all dropped both leave hosts empty, and write then
    // omits the key.
    if (kept) {
        body.hosts = std::move(*kept);
    }
    return body;
}

}  // namespace ov::wire
