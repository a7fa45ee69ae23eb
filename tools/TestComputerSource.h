#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov::testcomputer {

/// Where the test computer's connections come from: the system's choice, one local address, or a
/// new random address of one network for every connection, as a host whose address rotates (an
/// IPv6 host's privacy addresses, or one that picks them at will).
class SourceAddresses {
public:
    /// The system's choice.
    SourceAddresses() = default;
    /// Always `address`; none when it is not an IP address.
    static std::optional<SourceAddresses> fixed(const std::string& address);
    /// A new random address of `network` ("fd00:6f76:1::/64", "127.0.0.0/8") for each connection;
    /// none when it is not an address and a prefix length of its family.
    static std::optional<SourceAddresses> rotatingThrough(const std::string& network);

    /// The address the next connection is made from; none: the system's choice. Safe to call from
    /// any thread.
    std::optional<std::string> next() const;

private:
    std::string address_;
    /// With a rotation: the bits of `address_` kept, the rest drawn anew each time.
    std::optional<unsigned> prefixLength_;
};

} // namespace ov::testcomputer
