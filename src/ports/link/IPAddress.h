#pragma once

#include "core/common/EnumTokens.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// One IPv4 or IPv6 address: its bytes in network order, always exactly 4 or 16. No text form,
/// scope or port: the interface scoping a link-local address travels beside it.
class IPAddress {
public:
    enum class Family { v4, v6 };

    /// None unless exactly 4 or 16 bytes.
    static std::optional<IPAddress> fromBytes(std::span<const std::uint8_t> bytes);
    /// The address of an `AF_INET` or `AF_INET6` socket address; none for any other family or a
    /// length too short for the family's address. Port, flow information and scope are not read.
    static std::optional<IPAddress> fromSocketAddress(const sockaddr* address, socklen_t length);

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    Family family() const noexcept { return bytes_.size() == 4 ? Family::v4 : Family::v6; }

    /// 169.254.0.0/16 or fe80::/10.
    bool isLinkLocal() const noexcept;
    /// 127.0.0.0/8 or 0.0.0.0; :: or ::1. Mapped IPv4 forms are not recognised.
    bool isLoopbackOrUnspecified() const noexcept;

    friend bool operator==(const IPAddress&, const IPAddress&) = default;

private:
    explicit IPAddress(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes_;
};

template <>
struct EnumTokens<IPAddress::Family> {
    static constexpr std::array<std::string_view, 2> tokens{"v4", "v6"};
};

} // namespace ov

template <>
struct std::hash<ov::IPAddress> {
    std::size_t operator()(const ov::IPAddress& address) const noexcept {
        std::size_t seed = address.bytes().size();
        for (const auto byte : address.bytes()) {
            seed = seed * 257U + byte;
        }
        return seed;
    }
};
template <>
struct std::hash<ov::IPAddress::Family> : ov::TokenHash<ov::IPAddress::Family> {};
