#pragma once

#include "core/common/HashCombine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ov::wire {

class ByteCursor;

/// A network endpoint of the remote-device link: 4 address bytes for IPv4 or 16 for IPv6, and a
/// port. Written as the family (4 or 6), the address in network order and the port little-endian.
class RemoteLinkEndpoint {
public:
    /// Throws `invalidRemoteLink(fieldLength)` for an address that is neither 4 nor 16 bytes.
    RemoteLinkEndpoint(std::vector<std::uint8_t> address, std::uint16_t port);
    /// Throws `invalidRemoteLink(addressFamily)` for a family other than 4 or 6, `truncated` when short.
    static RemoteLinkEndpoint read(ByteCursor& cursor);

    const std::vector<std::uint8_t>& address() const noexcept { return address_; }
    std::uint16_t port() const noexcept { return port_; }
    void append(std::vector<std::uint8_t>& out) const;

    bool operator==(const RemoteLinkEndpoint&) const = default;

private:
    std::vector<std::uint8_t> address_;
    std::uint16_t port_ = 0;
};

/// Where an address candidate comes from: the sender's own interface, as a server saw it, or as a
/// router mapped it.
enum class RemoteLinkCandidateKind : std::uint8_t { local = 1, seenByServer = 2, mappedByRouter = 3 };
inline constexpr std::array<RemoteLinkCandidateKind, 3> allRemoteLinkCandidateKinds{
    RemoteLinkCandidateKind::local, RemoteLinkCandidateKind::seenByServer, RemoteLinkCandidateKind::mappedByRouter};
std::optional<RemoteLinkCandidateKind> remoteLinkCandidateKind(std::uint8_t raw) noexcept;

struct RemoteLinkCandidate {
    RemoteLinkCandidateKind kind = RemoteLinkCandidateKind::local;
    RemoteLinkEndpoint endpoint;
    bool operator==(const RemoteLinkCandidate&) const = default;
};

/// Why a remote-device link was closed.
enum class RemoteLinkCloseCode : std::uint8_t {
    ended = 1,
    removed = 2,
    accessOff = 3,
    stoppedAtComputer = 4,
    replaced = 5,
    version = 6,
    pairingOver = 7,
    protocolViolation = 8,
    noScreen = 9,
    pictureFailed = 10,
};
std::optional<RemoteLinkCloseCode> remoteLinkCloseCode(std::uint8_t raw) noexcept;

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::RemoteLinkEndpoint> {
    std::size_t operator()(const ov::wire::RemoteLinkEndpoint& e) const noexcept {
        std::size_t seed = std::hash<std::uint16_t>{}(e.port());
        ov::hashRange(seed, e.address());
        return seed;
    }
};
template <>
struct std::hash<ov::wire::RemoteLinkCandidate> {
    std::size_t operator()(const ov::wire::RemoteLinkCandidate& c) const noexcept {
        return ov::hashValues(static_cast<std::uint8_t>(c.kind), std::hash<ov::wire::RemoteLinkEndpoint>{}(c.endpoint));
    }
};
