#pragma once

#include "computer/remote/ports/PairingRecords.h"
#include "computer/remote/ports/RemoteLink.h"
#include "core/concurrency/AsyncQueue.h"
#include "ports/identity/PeerAdvertiser.h"
#include "ports/link/RemoteSocketAddress.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// What a device keeps after pairing with a computer.
struct RemotePairingResult {
    PairedComputer computer;
    PairingCredentials credentials;

    friend bool operator==(const RemotePairingResult&, const RemotePairingResult&) = default;
};

/// A TXT record as its keys and raw value bytes.
using RemoteTextRecord = std::map<std::string, std::vector<std::uint8_t>>;

/// One remote-access service instance seen on the local network: its instance name, the socket
/// addresses it resolved to (in order: two lists in different orders are different sightings) and
/// its TXT record.
struct RemoteServiceSighting {
    std::string instance;
    std::vector<RemoteSocketAddress> addresses;
    RemoteTextRecord textRecord;

    friend bool operator==(const RemoteServiceSighting&, const RemoteServiceSighting&) = default;
};

/// One report of a browse: the complete current list of sightings, or the local network closed to
/// this program.
struct RemoteServiceBrowse {
    struct Sightings {
        std::vector<RemoteServiceSighting> sightings;
        friend bool operator==(const Sightings&, const Sightings&) = default;
    };
    struct LocalNetworkDenied {
        friend bool operator==(LocalNetworkDenied, LocalNetworkDenied) = default;
    };
    std::variant<Sightings, LocalNetworkDenied> value;

    static RemoteServiceBrowse sightings(std::vector<RemoteServiceSighting> list) { return {Sightings{std::move(list)}}; }
    static RemoteServiceBrowse localNetworkDenied() { return {LocalNetworkDenied{}}; }

    friend bool operator==(const RemoteServiceBrowse&, const RemoteServiceBrowse&) = default;
};

/// The computer announces its remote-access service ("_ovremote._udp") on the local network.
class RemoteServiceAdvertising {
public:
    virtual ~RemoteServiceAdvertising() = default;
    /// Announces the service on this UDP port with this TXT record.
    virtual asio::awaitable<void> advertise(std::uint16_t port, RemoteTextRecord textRecord) = 0;
    virtual asio::awaitable<void> withdraw() = 0;
    virtual AsyncQueue<AdvertisementStatus> statusUpdates() = 0;
};

/// A device looks for computers' remote-access services on the local network. Each report
/// replaces the previous one and comes only when the value changed.
class RemoteServiceBrowsing {
public:
    virtual ~RemoteServiceBrowsing() = default;
    virtual AsyncQueue<RemoteServiceBrowse> browse() = 0;
};

/// Matches sightings against the computers a device is paired with.
class RemoteSightingMatching {
public:
    virtual ~RemoteSightingMatching() = default;
    /// The sightings that belong to `computer`.
    virtual std::vector<RemoteServiceSighting> sightings(const PairedComputer& computer,
                                                         const std::vector<RemoteServiceSighting>& among) const = 0;
};

/// One pairing of a device with a computer, from the payload of the computer's pairing code.
/// Fails with `RemoteLinkFailure`.
class RemotePairingAttempt {
public:
    virtual ~RemotePairingAttempt() = default;
    /// The payload the attempt pairs with.
    virtual const PairingPayload& payload() const = 0;
    /// The identity the device pairs as.
    virtual const RemoteDeviceIdentity& identity() const = 0;
    /// The six digits to show while the computer's user confirms; none before the computer asked.
    virtual std::optional<PairingDigits> digits() const = 0;
    /// Pairs, completing when the computer's user has answered.
    virtual asio::awaitable<RemotePairingResult> pair() = 0;
    /// Gives the pairing up.
    virtual void cancel() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::RemotePairingResult> {
    std::size_t operator()(const ov::RemotePairingResult& result) const noexcept {
        return std::hash<ov::PairedComputer>{}(result.computer) * 31U +
               std::hash<ov::PairingCredentials>{}(result.credentials);
    }
};
template <>
struct std::hash<ov::RemoteServiceSighting> {
    std::size_t operator()(const ov::RemoteServiceSighting& sighting) const noexcept {
        std::size_t seed = std::hash<std::string>{}(sighting.instance);
        ov::hashRange(seed, sighting.addresses);
        for (const auto& [key, value] : sighting.textRecord) {
            ov::hashCombine(seed, std::hash<std::string>{}(key));
            ov::hashRange(seed, value);
        }
        return seed;
    }
};
template <>
struct std::hash<ov::RemoteServiceBrowse> {
    std::size_t operator()(const ov::RemoteServiceBrowse& browse) const noexcept {
        if (const auto* list = std::get_if<ov::RemoteServiceBrowse::Sightings>(&browse.value)) {
            return ov::hashOfRange(list->sightings, 1);
        }
        return 0;
    }
};
