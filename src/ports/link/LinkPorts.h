#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "ports/system/CountedWords.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkLocalTracker.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeNetwork.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/common/PortError.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/LinkFacts.h"
#include "ports/link/LocalInterfaceAddress.h"
#include "ports/power/WakePorts.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct PrivilegedPrompt;

/// The cable and the classified interfaces, on demand and as they change.
class LinkInspector {
public:
    virtual ~LinkInspector() = default;
    /// The latest facts; before anything was read, `LinkFacts::unread()` (and the inspection starts).
    virtual asio::awaitable<LinkFacts> currentFacts() = 0;
    /// A new stream of the facts as they change; the first stream starts the inspection.
    virtual AsyncQueue<LinkFacts> factUpdates() = 0;
    /// The link kind of a connection on that interface, with the medium its path reported;
    /// `unknown` when no inventory can be read.
    virtual asio::awaitable<LinkKind> linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) = 0;
};

class CablePortPolling {
public:
    virtual ~CablePortPolling() = default;
    /// True re-reads the cable ports periodically besides following change notices.
    virtual asio::awaitable<void> setFrequentPortPolling(bool frequent) = 0;
};

/// Cable ports that are only ever read as their change notices come.
class NoCablePortPolling final : public CablePortPolling {
public:
    asio::awaitable<void> setFrequentPortPolling(bool) override { co_return; }
};

/// The subscription of a watch; watching stops when it is destroyed.
class InterfaceListSubscription {
public:
    virtual ~InterfaceListSubscription() = default;
};

class InterfaceListWatching {
public:
    virtual ~InterfaceListWatching() = default;
    /// Calls `onChange` on `queue` whenever the list of network interfaces changes; none when
    /// watching cannot start.
    virtual std::unique_ptr<InterfaceListSubscription> watch(asio::any_io_executor queue,
                                                             std::function<void()> onChange) = 0;
};

class LocalAddressReading {
public:
    virtual ~LocalAddressReading() = default;
    virtual std::vector<LocalInterfaceAddress> addresses() = 0;
};

using LinkLocalRepairError = PortError<LinkLocalRepairFailure>;

class LinkLocalAddressService {
public:
    virtual ~LinkLocalAddressService() = default;
    /// The secure neighbour discovery mode and state, each absent when unreadable.
    virtual SecureNeighborState secureNeighborState() = 0;
    /// The network services on these interfaces whose IPv6 is turned off.
    virtual std::vector<std::string> servicesWithIPv6Off(std::vector<std::string> among) = 0;
    /// Those of these services whose IPv6 a network manager keeps: the user turns it on in its
    /// settings, and `repair` never touches them.
    virtual std::vector<std::string> managedServices(std::vector<std::string> among) = 0;
    /// Those of these services that systemd-networkd keeps, each with its configuration file; none
    /// where the system has no such manager.
    virtual std::vector<NetworkdService> networkdServices(const std::vector<std::string>& among) {
        static_cast<void>(among);
        return {};
    }
    /// Whether this system can ask for the administrator's right that `repair` needs (its prompt
    /// program is installed); where it cannot, the repair is not offered.
    virtual bool canAskForAdministrator() const { return true; }
    /// Repairs link-local addressing through one administrator batch, on the services the last
    /// `servicesWithIPv6Off` named and no managed one; throws `LinkLocalRepairError` (`cancelled`,
    /// `damaged`, `failed`).
    virtual asio::awaitable<void> repair(const PrivilegedPrompt& prompt) = 0;
};

class NetworkMarkReader {
public:
    virtual ~NetworkMarkReader() = default;
    /// The routers' hardware addresses and the subnets of the networks this machine is on now.
    virtual asio::awaitable<WakeNetwork> networkMark() = 0;
};

class NeighbourAddressReader {
public:
    virtual ~NeighbourAddressReader() = default;
    /// The neighbour table's hardware address for the address, optionally on one interface.
    virtual asio::awaitable<std::optional<HardwareAddress>> hardwareAddress(PeerIPAddress of,
                                                                            std::optional<NetworkInterfaceID> on) = 0;
};

/// The five ports computer wake needs.
struct ComputerWakePorts {
    std::shared_ptr<WakePacketSender> sender;
    std::shared_ptr<WakeTargetStore> targets;
    std::shared_ptr<NetworkMarkReader> networks;
    std::shared_ptr<NeighbourAddressReader> neighbours;
    std::shared_ptr<IdentitySignatures> signatures;
    /// How its log lines count addresses and networks; never null (without the text catalogue, the
    /// number and the noun's plural).
    std::shared_ptr<const CountedWords> words = std::make_shared<const NoCountedWords>();
};

} // namespace ov
