#pragma once

#include "computer/remote/ports/PairingAnswer.h"
#include "computer/remote/ports/PairingRecords.h"
#include "core/analytics/RemotePathTrials.h"
#include "core/common/EnumTokens.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/RemoteBytes.h"
#include "core/session/RemoteConnectState.h"
#include "core/session/RemoteDeviceSettings.h"
#include "ports/common/PortError.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// The computer's long-lived remote-access identity: the seed of its Ed25519 identity key and its
/// identifier in the remote-access services. The seed never prints.
struct RemoteComputerIdentity {
    ConnectionIdentitySeed seed;
    RemoteComputerBytes computer;

    friend bool operator==(const RemoteComputerIdentity&, const RemoteComputerIdentity&) = default;
};

/// Keys "seed" and "computer" (Base64), both required.
void to_json(nlohmann::json& json, const RemoteComputerIdentity& value);
void from_json(const nlohmann::json& json, RemoteComputerIdentity& value);

/// What a remote device brings to a connection.
struct RemoteDeviceIdentity {
    ConnectionIdentitySeed seed;
    InstallationID installationID;
    DeviceKind kind = DeviceKind::computer;
    std::string name;

    friend bool operator==(const RemoteDeviceIdentity&, const RemoteDeviceIdentity&) = default;
};

/// The rendezvous service refused the computer's hello.
enum class RemoteHelloRefusal { version, busy };
template <>
struct EnumTokens<RemoteHelloRefusal> {
    static constexpr std::array<std::string_view, 2> tokens{"version", "busy"};
};

/// The rendezvous service refused to put a device through.
enum class RemoteRefusal { offline, version, busy };
template <>
struct EnumTokens<RemoteRefusal> {
    static constexpr std::array<std::string_view, 3> tokens{"offline", "version", "busy"};
};

/// The computer turned a device's link down. `version` and `newerVersion` concern the link
/// version; `stopped`: the computer has stopped this device.
enum class RemoteRejection { version, newerVersion, busy, pairingOver, stopped };
template <>
struct EnumTokens<RemoteRejection> {
    static constexpr std::array<std::string_view, 5> tokens{"version", "newerVersion", "busy", "pairingOver",
                                                            "stopped"};
};

/// Whether the acceptor admits links arriving on any path, or only introduced ones.
enum class RemoteLinkAdmission { everyPath, introducedOnly };
template <>
struct EnumTokens<RemoteLinkAdmission> {
    static constexpr std::array<std::string_view, 2> tokens{"everyPath", "introducedOnly"};
};

/// How an established link ended: closed by this end or by the peer with the reason sent, or lost.
struct RemoteLinkClosure {
    struct ClosedHere {
        RemoteLinkCloseReason reason;
        friend bool operator==(const ClosedHere&, const ClosedHere&) = default;
    };
    struct ClosedByPeer {
        RemoteLinkCloseReason reason;
        friend bool operator==(const ClosedByPeer&, const ClosedByPeer&) = default;
    };
    struct Lost {
        friend bool operator==(Lost, Lost) = default;
    };
    std::variant<ClosedHere, ClosedByPeer, Lost> value;

    static RemoteLinkClosure closedHere(RemoteLinkCloseReason reason) { return {ClosedHere{reason}}; }
    static RemoteLinkClosure closedByPeer(RemoteLinkCloseReason reason) { return {ClosedByPeer{reason}}; }
    static RemoteLinkClosure lost() { return {Lost{}}; }

    friend bool operator==(const RemoteLinkClosure&, const RemoteLinkClosure&) = default;
};

/// Why a connection attempt or link failed.
class RemoteLinkFailure : public std::exception {
public:
    struct Refused {
        RemoteRefusal refusal;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct Rejected {
        RemoteRejection rejection;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Closed {
        RemoteLinkClosure closure;
        friend bool operator==(const Closed&, const Closed&) = default;
    };
    /// The attempt ran out of time after reaching this stage.
    struct TimedOut {
        RemoteConnectStage reached;
        friend bool operator==(const TimedOut&, const TimedOut&) = default;
    };
    struct RelayRefused {
        friend bool operator==(RelayRefused, RelayRefused) = default;
    };
    struct Cancelled {
        friend bool operator==(Cancelled, Cancelled) = default;
    };
    using Value = std::variant<Refused, Rejected, Closed, TimedOut, RelayRefused, Cancelled>;

    explicit RemoteLinkFailure(Value value) noexcept : value_(std::move(value)) {}

    const Value& value() const noexcept { return value_; }
    /// The case name.
    const char* what() const noexcept override;

    friend bool operator==(const RemoteLinkFailure& a, const RemoteLinkFailure& b) noexcept {
        return a.value_ == b.value_;
    }

private:
    Value value_;
};

/// One live datagram link to a remote peer. Shared by whoever holds it.
class RemoteLink {
public:
    virtual ~RemoteLink() = default;
    /// The installation at the other end.
    virtual InstallationID peer() const = 0;
    /// The path kind the link uses now.
    virtual RemotePathKind path() const = 0;
    /// The peer's link counter for this link.
    virtual std::uint64_t counter() const = 0;
    /// How the link ended; none while it lives.
    virtual std::optional<RemoteLinkClosure> closure() const = 0;
    /// Closes the link, telling the peer why.
    virtual void close(RemoteLinkCloseReason reason) = 0;
    /// Completes when the link has ended, with how it ended.
    virtual asio::awaitable<RemoteLinkClosure> ended() = 0;
};

/// A link a paired device opened to the computer.
struct RemoteLinkArrival {
    std::shared_ptr<RemoteLink> link;
    InstallationID device;
    std::uint64_t counter = 0;
};

/// What the computer's acceptor reports.
struct RemoteAcceptorEvent {
    struct Linked {
        RemoteLinkArrival arrival;
    };
    struct PairingRequested {
        PairingRequest request;
    };
    /// The asking device left the pairing before it was completed.
    struct PairingLeft {
        InstallationID device;
    };
    struct Paired {
        InstallationID device;
    };
    struct Reachability {
        bool isReachable = false;
    };
    struct HelloRefused {
        RemoteHelloRefusal refusal;
    };
    std::variant<Linked, PairingRequested, PairingLeft, Paired, Reachability, HelloRefused> value;
};

enum class RemoteAcceptorFailureCase { portUnavailable, offerNotAllowed, invalidIdentity };
template <>
struct EnumTokens<RemoteAcceptorFailureCase> {
    static constexpr std::array<std::string_view, 3> tokens{"portUnavailable", "offerNotAllowed", "invalidIdentity"};
};

/// Why the acceptor cannot do what was asked: its UDP port cannot be had, a pairing offer is not
/// allowed, or the identity it was given is not usable.
using RemoteAcceptorFailure = PortError<RemoteAcceptorFailureCase>;

/// How far one connection attempt of a device got: a stage reached, or the paths tried so far.
struct RemoteConnectProgress {
    struct Reached {
        RemoteConnectStage stage;
        friend bool operator==(const Reached&, const Reached&) = default;
    };
    struct TriedPaths {
        RemotePathTrials trials;
        friend bool operator==(const TriedPaths&, const TriedPaths&) = default;
    };
    std::variant<Reached, TriedPaths> value;

    friend bool operator==(const RemoteConnectProgress&, const RemoteConnectProgress&) = default;
};

/// The computer's end of remote access: takes links from paired devices and pairing requests.
/// Fails with `RemoteAcceptorFailure`.
class RemoteLinkAcceptor {
public:
    virtual ~RemoteLinkAcceptor() = default;
    /// The local UDP port the acceptor listens on, once started.
    virtual std::optional<std::uint16_t> port() const = 0;
    /// Starts accepting with this identity, admitting links as `admission` says.
    virtual asio::awaitable<void> start(RemoteComputerIdentity identity, RemoteLinkAdmission admission) = 0;
    /// Changes which links are admitted.
    virtual void admit(RemoteLinkAdmission admission) = 0;
    /// Replaces the devices whose links are accepted.
    virtual void pairedDevicesChanged(std::vector<PairedDevice> devices) = 0;
    /// Offers pairing until the offer expires.
    virtual asio::awaitable<PairingOffer> offerPairing() = 0;
    /// Withdraws the pairing offer.
    virtual void withdrawPairingOffer() = 0;
    /// Answers one device's pairing request.
    virtual asio::awaitable<PairingAnswerOutcome> answer(InstallationID device, PairingAnswer answer) = 0;
    /// The acceptor's reports, in order.
    virtual AsyncQueue<RemoteAcceptorEvent> events() = 0;
    /// Stops accepting; live links stay.
    virtual void stop() = 0;
};

/// A device's end: connects to a paired computer, reporting progress. Fails with
/// `RemoteLinkFailure`.
class RemoteLinkConnector {
public:
    virtual ~RemoteLinkConnector() = default;
    /// Connects to `computer` as `identity`; `progress` hears each stage and the paths tried.
    virtual asio::awaitable<std::shared_ptr<RemoteLink>> connect(
        PairedComputer computer, PairingCredentials credentials, RemoteDeviceIdentity identity,
        std::function<void(const RemoteConnectProgress&)> progress) = 0;
    /// Tells the computer that this device ends its pairing.
    virtual asio::awaitable<void> unpair(PairedComputer computer, PairingCredentials credentials,
                                         RemoteDeviceIdentity identity) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteComputerIdentity> {
    std::size_t operator()(const ov::RemoteComputerIdentity& identity) const noexcept;
};
template <>
struct std::hash<ov::RemoteDeviceIdentity> {
    std::size_t operator()(const ov::RemoteDeviceIdentity& identity) const noexcept;
};
template <>
struct std::hash<ov::RemoteHelloRefusal> : ov::TokenHash<ov::RemoteHelloRefusal> {};
template <>
struct std::hash<ov::RemoteRefusal> : ov::TokenHash<ov::RemoteRefusal> {};
template <>
struct std::hash<ov::RemoteRejection> : ov::TokenHash<ov::RemoteRejection> {};
template <>
struct std::hash<ov::RemoteLinkAdmission> : ov::TokenHash<ov::RemoteLinkAdmission> {};
template <>
struct std::hash<ov::RemoteLinkClosure> {
    std::size_t operator()(const ov::RemoteLinkClosure& closure) const noexcept;
};
template <>
struct std::hash<ov::RemoteLinkFailure> {
    std::size_t operator()(const ov::RemoteLinkFailure& failure) const noexcept;
};
