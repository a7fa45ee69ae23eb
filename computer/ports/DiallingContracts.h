#pragma once

// The computer role's dialling, browsing and discovery contracts: finding displays on the local
// network and on direct links, checking a link's neighbour address, and dialling a display.

#include "computer/ports/FileProviderContracts.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/settings/ListeningPort.h"
#include "core/time/TimeSpan.h"
#include "ports/channel/ByteChannel.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/common/PortError.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/LANAddress.h"
#include "ports/link/LinkFacts.h"
#include "wire/framing/SessionToken.h"

#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// An IPv6 link-local neighbour, or a private IPv4 address.
struct NeighborAddress {
    std::variant<LinkLocalAddress, LANAddress> value;
    friend bool operator==(const NeighborAddress&, const NeighborAddress&) = default;
};

/// The state of a neighbour in the system's neighbour cache.
enum class NeighborState { noEntry, incomplete, reachable, stale, delay, probe, resolved, unknown };
template <>
struct EnumTokens<NeighborState> {
    static constexpr std::array<std::string_view, 8> tokens{"noEntry", "incomplete", "reachable", "stale",
                                                            "delay",   "probe",      "resolved",  "unknown"};
};

/// Where to dial a display: its link-local or private address, its listening port and the local
/// interface to dial through.
struct PeerEndpoint {
    std::optional<LinkLocalAddress> linkLocal;
    std::optional<LANAddress> lan;
    ListeningPort port;
    NetworkInterfaceID interface;

    friend bool operator==(const PeerEndpoint&, const PeerEndpoint&) = default;
};

/// How a dialled connection is secured: the mode of the session's channels, whether the control
/// channel is sealed even in plain mode, and the display's key and installation when known.
struct DialSecurity {
    ConnectionSecurityMode mode = ConnectionSecurityMode::plain;
    bool sealsControl = false;
    std::optional<PeerIdentityKey> pinnedKey;
    std::optional<InstallationID> installationID;

    static DialSecurity make(ConnectionSecurityMode mode, std::optional<PeerIdentityKey> pinnedKey,
                             std::optional<InstallationID> installationID, bool sealsControl) {
        return {mode, sealsControl, std::move(pinnedKey), installationID};
    }
    /// Plain channels, plain control, nothing pinned.
    static DialSecurity plain() { return {}; }

    /// The control channel's mode: sealed when `sealsControl`, otherwise `mode`.
    ConnectionSecurityMode controlMode() const noexcept {
        return sealsControl ? ConnectionSecurityMode::sealed : mode;
    }

    friend bool operator==(const DialSecurity&, const DialSecurity&) = default;
};

/// One connection to dial.
struct DialRequest {
    PeerEndpoint endpoint;
    wire::SessionToken sessionToken;
    /// How long dialling may take.
    TimeSpan deadline;
    DialSecurity security;
    LinkKind link = LinkKind::unknown;

    friend bool operator==(const DialRequest&, const DialRequest&) = default;
};

/// One link over which a display was seen.
struct DiscoveredLink {
    NetworkInterfaceID interface;
    LinkKind kind = LinkKind::unknown;
    bool isLive = false;
    /// The interface is a bridge of unidentified kind.
    bool isUnidentifiedBridge = false;

    friend bool operator==(const DiscoveredLink&, const DiscoveredLink&) = default;
};

/// One display found by browsing.
struct DiscoveredDisplay {
    std::string serviceName;
    std::optional<InstallationID> installationID;
    std::optional<ProtocolVersion> protocolVersion;
    std::vector<DiscoveredLink> links;
    DeviceKind deviceKind = DeviceKind::computer;
    bool isIPv6Off = false;
    bool offersKeyboardMouse = false;

    friend bool operator==(const DiscoveredDisplay&, const DiscoveredDisplay&) = default;
};

enum class PeerBrowserState { searching, localNetworkAllowed, localNetworkDenied, unavailable };
template <>
struct EnumTokens<PeerBrowserState> {
    static constexpr std::array<std::string_view, 4> tokens{"searching", "localNetworkAllowed", "localNetworkDenied",
                                                            "unavailable"};
};

struct PeerBrowserSnapshot {
    PeerBrowserState state = PeerBrowserState::searching;
    std::vector<DiscoveredDisplay> displays;

    friend bool operator==(const PeerBrowserSnapshot&, const PeerBrowserSnapshot&) = default;
};

/// Why a discovered display's address could not be resolved.
enum class ResolutionFailureCase { localNetworkDenied, noLinkLocalAddress, timedOut };
template <>
struct EnumTokens<ResolutionFailureCase> {
    static constexpr std::array<std::string_view, 3> tokens{"localNetworkDenied", "noLinkLocalAddress", "timedOut"};
};

using ResolutionFailure = PortError<ResolutionFailureCase>;

/// Opens a computer-side files connection to a display.
class FilesConnectionDialer {
public:
    virtual ~FilesConnectionDialer() = default;
    virtual asio::awaitable<std::shared_ptr<ComputerFilesConnection>> dialFiles(FilesConnectionRequest request) = 0;
};

/// Dials a display for a `DialRequest`.
class ConnectionDialer {
public:
    virtual ~ConnectionDialer() = default;
    virtual asio::awaitable<std::shared_ptr<ByteChannel>> dial(DialRequest request) = 0;
};

/// Dials a display over a link whose address must first be resolved. Fails with `ResolutionFailure`.
class LinkedConnectionDialer {
public:
    virtual ~LinkedConnectionDialer() = default;
    virtual asio::awaitable<std::shared_ptr<ByteChannel>> dial(DiscoveredDisplay display, DiscoveredLink link,
                                                               DialRequest request) = 0;
};

/// Browses for displays.
class PeerBrowser {
public:
    virtual ~PeerBrowser() = default;
    virtual PeerBrowserSnapshot snapshot() const = 0;
    virtual asio::awaitable<PeerBrowserSnapshot> nextSnapshot() = 0;
};

/// Reads a neighbour's state on an interface.
class NeighborStateProbe {
public:
    virtual ~NeighborStateProbe() = default;
    virtual NeighborState state(const NeighborAddress& address, const NetworkInterfaceID& interface) const = 0;
};

} // namespace ov

template <>
struct std::hash<ov::NeighborState> : ov::TokenHash<ov::NeighborState> {};
template <>
struct std::hash<ov::PeerBrowserState> : ov::TokenHash<ov::PeerBrowserState> {};
template <>
struct std::hash<ov::ResolutionFailureCase> : ov::TokenHash<ov::ResolutionFailureCase> {};
template <>
struct std::hash<ov::DialSecurity> {
    std::size_t operator()(const ov::DialSecurity& s) const noexcept {
        std::size_t seed = ov::hashValues(static_cast<int>(s.mode), s.sealsControl);
        ov::hashCombine(seed, s.pinnedKey ? std::hash<ov::PeerIdentityKey>{}(*s.pinnedKey) + 1 : 0);
        ov::hashCombine(seed, s.installationID ? std::hash<ov::InstallationID>{}(*s.installationID) + 1 : 0);
        return seed;
    }
};
