/*
 * Turns raw bytes or a socket address into an address value and classifies it by its bytes. Both
 * factories yield only 4 or 16 bytes, and the range tests index without checking because they rely
 * on that.
 */
#include "ports/link/IPAddress.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace ov {

std::optional<IPAddress> IPAddress::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 4 && bytes.size() != 16) {
        return std::nullopt;
    }
    return IPAddress(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<IPAddress> IPAddress::fromSocketAddress(const sockaddr* address, socklen_t length) {
    if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) {
        return std::nullopt;
    }
    // Read at its offset, since some systems put a length byte before the family; the copy avoids
    // alignment and aliasing trouble.
    sa_family_t family = 0;
    std::memcpy(&family, reinterpret_cast<const char*>(address) + offsetof(sockaddr, sa_family), sizeof(family));
    if (family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof(v4));
        std::vector<std::uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        return IPAddress(std::move(bytes));
    }
    if (family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof(v6));
        std::vector<std::uint8_t> bytes(16);
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
        return IPAddress(std::move(bytes));
    }
    return std::nullopt;
}

bool IPAddress::isLinkLocal() const noexcept {
    if (family() == Family::v4) {
        return bytes_[0] == 169 && bytes_[1] == 254;
    }
    // A /10 prefix fixes only the top two bits of the second byte: febf:: passes, fec0:: does not.
    return bytes_[0] == 0xFE && bytes_[1] >= 0x80 && bytes_[1] <= 0xBF;
}

bool IPAddress::isLoopbackOrUnspecified() const noexcept {
    if (family() == Family::v4) {
        return bytes_[0] == 127 || std::all_of(bytes_.begin(), bytes_.end(), [](auto byte) { return byte == 0; });
    }
    // With 15 leading zeros, a last byte of 0 is :: and 1 is ::1; ::2 fails.
    const bool zeroPrefix = std::all_of(bytes_.begin(), bytes_.begin() + 15, [](auto byte) { return byte == 0; });
    return zeroPrefix && bytes_[15] <= 1;
}

} // namespace ov
