/*
 * Makes, reads and writes 16-byte UUIDs, and supplies the random bytes they are made from. Parsing
 * and printing share the 8-4-4-4-12 grouping, one counting in characters and the other in bytes.
 * Parsing takes hex digits of either case while printing uses upper case, so a round trip
 * normalises the text.
 */
#include "core/identity/Uuid.h"

#include "core/identity/RandomBytes.h"

#include <stdexcept>

#include <cerrno>
#include <sys/random.h>

namespace ov {
namespace {

constexpr bool isHyphenPosition(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// Returns -1 for a non-digit, which no real digit yields, so the caller can test the sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// Six bits are overwritten after the fill, leaving 122 random; a byte 6 of 0xAB becomes 0x4B. A
// failure in `fill` passes through as an exception.
Uuid Uuid::random() {
    Bytes bytes{};
    RandomBytes::fill(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // The fixed length keeps `text[i + 1]` in range and makes the 32 digits fill exactly 16 bytes.
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) {
            return std::nullopt;
        }
        bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Bytes 4, 6, 8 and 10 follow 8, 12, 16 and 20 digits, so with earlier hyphens counted
        // these land at characters 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

void RandomBytes::fill(std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // One call may deliver fewer bytes than asked, so the loop continues from `done` until the
        // buffer is full.
        const ssize_t got = ::getrandom(buffer + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                // A signal interrupted the call before any bytes arrived; `done` is unchanged and
                // the same request is repeated.
                continue;
            }
            // Without a secure random source nothing secret can be made; never fall back to a
            // weak one.
            throw std::runtime_error("the system's secure random source failed");
        }
        done += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> RandomBytes::make(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    fill(bytes.data(), count);
    return bytes;
}

} // namespace ov
