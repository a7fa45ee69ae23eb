#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ov {

/// The bytes of a DNS TXT record: a run of strings, each a length byte then "key=value". Encoding
/// leaves out what it cannot write and decoding skips what it cannot read, so neither fails.
struct DNSServiceTextRecord {
    using Bytes = std::vector<std::uint8_t>;
    using TextEntries = std::map<std::string, std::string, std::less<>>;
    using ByteEntries = std::map<std::string, Bytes, std::less<>>;

    /// Values are written as their UTF-8 bytes.
    static Bytes encode(const TextEntries& entries);
    /// Strings come out in ascending key order. Keys that are empty, hold "=" or a character outside
    /// 0x20 to 0x7E, whose string would exceed 255 bytes, or that repeat an earlier key in another
    /// letter case are left out. An empty record is the single byte 0, never no bytes.
    static Bytes encodeBytes(const ByteEntries& entries);

    /// Keys come back lower-cased; the first of a repeated key wins; a string without "=" is a key
    /// with an empty value; a string that runs past the end stops decoding.
    static ByteEntries decodeBytes(const std::uint8_t* bytes, std::size_t count);
    static ByteEntries decodeBytes(const Bytes& bytes) { return decodeBytes(bytes.data(), bytes.size()); }
    /// As `decodeBytes`, with each value read as UTF-8; invalid sequences become U+FFFD.
    static TextEntries decode(const std::uint8_t* bytes, std::size_t count);
    static TextEntries decode(const Bytes& bytes) { return decode(bytes.data(), bytes.size()); }

    /// Not empty, and every character from 0x20 to 0x7E other than "=".
    static bool isValidKey(std::string_view key);
};

} // namespace ov
