/*
 * Writes and reads DNS TXT records, a run of strings that each have a length byte followed by
 * key=value. The text forms are thin layers over the byte forms, so the key rules are applied in
 * encodeBytes and decodeBytes. Both directions compare keys without regard to ASCII case and keep
 * the first usable one, but encoding writes a key as given while decoding returns it in lower
 * case. Unusable entries are skipped without an error.
 */
#include "discovery/DNSServiceTextRecord.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace ov {

namespace {

// Changes ASCII letters only and does not depend on the locale.
std::string lowerCased(std::string_view key) {
    std::string lower(key);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

/// UTF-8 with every maximal invalid subpart replaced by U+FFFD, as the WHATWG and Unicode
/// recommendation does it (one replacement per maximal subpart).
std::string utf8Repaired(const std::uint8_t* p, std::size_t count) {
    std::string out;
    out.reserve(count);
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // These bounds apply to the first continuation byte only. The narrower ones shut out
        // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            appendReplacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t taken = 0;
        while (taken < need && j < count) {
            const std::uint8_t next = p[j];
            const std::uint8_t lo = taken == 0 ? low : 0x80;
            const std::uint8_t hi = taken == 0 ? high : 0xBF;
            if (next < lo || next > hi) {
                break;
            }
            ++j;
            ++taken;
        }
        if (taken == need) {
            out.append(reinterpret_cast<const char*>(p + i), j - i);
        } else {
            appendReplacement(out);
        }
        // The byte that broke a sequence is read again as a possible lead: E2 82 41 gives one
        // replacement character and then "A".
        i = j;
    }
    return out;
}

} // namespace

bool DNSServiceTextRecord::isValidKey(std::string_view key) {
    // '=' is excluded because decoding ends the key at the first one.
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E && byte != '=';
    });
}

DNSServiceTextRecord::Bytes DNSServiceTextRecord::encode(const TextEntries& entries) {
    ByteEntries bytes;
    for (const auto& [key, value] : entries) {
        bytes.emplace(key, Bytes(value.begin(), value.end()));
    }
    return encodeBytes(bytes);
}

DNSServiceTextRecord::Bytes DNSServiceTextRecord::encodeBytes(const ByteEntries& entries) {
    // The map already walks keys in byte order, which for UTF-8 is the order of Unicode scalar
    // values: upper-case letters come first and so win over their lower-case twins.
    Bytes out;
    std::set<std::string, std::less<>> written;
    for (const auto& [key, value] : entries) {
        if (!isValidKey(key)) {
            continue;
        }
        const std::size_t length = key.size() + 1 + value.size();
        // The length must fit its single byte: a 5-byte key takes a value of up to 249 bytes (5 +
        // 1 + 249 = 255).
        if (length > 255) {
            continue;
        }
        // Recorded only after the length check, so an oversized "Name" does not keep a shorter
        // "name" out.
        if (!written.insert(lowerCased(key)).second) {
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), key.begin(), key.end());
        out.push_back('=');
        out.insert(out.end(), value.begin(), value.end());
    }
    // A record holds at least one string, so an empty one becomes a single zero length byte, which
    // decodeBytes reads back as no entries.
    if (out.empty()) {
        out.push_back(0);
    }
    return out;
}

DNSServiceTextRecord::ByteEntries DNSServiceTextRecord::decodeBytes(const std::uint8_t* bytes, std::size_t count) {
    ByteEntries entries;
    std::size_t offset = 0;
    while (offset < count) {
        const std::size_t length = bytes[offset];
        const std::size_t start = offset + 1;
        // start is at most count here, so the subtraction cannot wrap. A string cut short ends the
        // decoding and keeps the entries read so far.
        if (length > count - start) {
            break;
        }
        offset = start + length;
        const std::uint8_t* string = bytes + start;
        const std::uint8_t* equals = std::find(string, string + length, std::uint8_t{'='});
        const std::string_view rawKey(reinterpret_cast<const char*>(string), static_cast<std::size_t>(equals - string));
        if (std::ranges::any_of(rawKey, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            continue;
        }
        std::string key = lowerCased(rawKey);
        if (!isValidKey(key) || entries.contains(key)) {
            continue;
        }
        // A string without '=' gets an empty value, so "a" and "a=" decode alike; in "a=b=c" the
        // value is "b=c".
        const std::uint8_t* valueStart = equals == string + length ? equals : equals + 1;
        entries.emplace(std::move(key), Bytes(valueStart, string + length));
    }
    return entries;
}

DNSServiceTextRecord::TextEntries DNSServiceTextRecord::decode(const std::uint8_t* bytes, std::size_t count) {
    TextEntries entries;
    for (auto& [key, value] : decodeBytes(bytes, count)) {
        // The repair can alter the value; decodeBytes gives the exact bytes.
        entries.emplace(key, utf8Repaired(value.data(), value.size()));
    }
    return entries;
}

} // namespace ov
