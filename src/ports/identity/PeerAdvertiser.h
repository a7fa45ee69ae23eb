#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/settings/ListeningPort.h"
#include "ports/channel/NetworkInterfaceID.h"

#include <asio/awaitable.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

/// What the display advertises on the local network.
struct PeerAnnouncement {
    /// The service instance name: the display's name.
    std::string name;
    InstallationID installationID;
    ProtocolVersion protocolVersion;
    ListeningPort port;
    /// Registered on this interface only when present; otherwise on all interfaces.
    std::optional<NetworkInterfaceID> interface;
    DeviceKind deviceKind = DeviceKind::computer;
    bool isIPv6Off = false;
    bool offersKeyboardMouse = false;

    friend bool operator==(const PeerAnnouncement&, const PeerAnnouncement&) = default;
};

enum class AdvertisementRefusal { localNetworkDenied, refusedBySystem };

template <>
struct EnumTokens<AdvertisementRefusal> {
    static constexpr std::array<std::string_view, 2> tokens{"localNetworkDenied", "refusedBySystem"};
};

/// Where the advertisement stands.
struct AdvertisementStatus {
    /// Registered under this name, which the system may have changed after a name conflict.
    struct Registered {
        std::string name;
        friend bool operator==(const Registered&, const Registered&) = default;
    };
    struct Refused {
        AdvertisementRefusal refusal;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct NotAdvertised {
        friend bool operator==(NotAdvertised, NotAdvertised) = default;
    };
    struct Registering {
        friend bool operator==(Registering, Registering) = default;
    };
    std::variant<Registered, Refused, NotAdvertised, Registering> value;

    static AdvertisementStatus registered(std::string name) { return {Registered{std::move(name)}}; }
    static AdvertisementStatus refused(AdvertisementRefusal refusal) { return {Refused{refusal}}; }
    static AdvertisementStatus notAdvertised() { return {NotAdvertised{}}; }
    static AdvertisementStatus registering() { return {Registering{}}; }

    friend bool operator==(const AdvertisementStatus&, const AdvertisementStatus&) = default;
};

/// The listener's DNS Service Discovery advertisement. Safe to call from any task.
class PeerAdvertiser {
public:
    virtual ~PeerAdvertiser() = default;
    /// Registers the service, or updates the TXT record in place when a service of the same name,
    /// port and interface is registered; an announcement naming a missing interface is refused.
    virtual asio::awaitable<void> advertise(PeerAnnouncement announcement) = 0;
    /// The status becomes `notAdvertised`.
    virtual asio::awaitable<void> withdraw() = 0;
    /// A status equal to the last one published is not repeated.
    virtual AsyncQueue<AdvertisementStatus> statusUpdates() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::AdvertisementRefusal> : ov::TokenHash<ov::AdvertisementRefusal> {};
template <>
struct std::hash<ov::PeerAnnouncement> {
    std::size_t operator()(const ov::PeerAnnouncement& a) const noexcept {
        return ov::hashValues(a.name, a.installationID, a.protocolVersion, a.port, a.interface,
                              std::hash<std::string_view>{}(ov::toToken(a.deviceKind)), a.isIPv6Off,
                              a.offersKeyboardMouse);
    }
};
template <>
struct std::hash<ov::AdvertisementStatus> {
    std::size_t operator()(const ov::AdvertisementStatus& s) const noexcept {
        if (const auto* registered = std::get_if<ov::AdvertisementStatus::Registered>(&s.value)) {
            return ov::hashValues(std::size_t{0}, registered->name);
        }
        if (const auto* refused = std::get_if<ov::AdvertisementStatus::Refused>(&s.value)) {
            return ov::hashValues(std::size_t{1}, refused->refusal);
        }
        return s.value.index();
    }
};
