#pragma once

#include "platform/network/RouteNetlinkMessages.h"
#include "ports/link/LinkPorts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>

namespace ov {

class LogSink;

/// Whether this machine has an address a computer elsewhere could reach: an IPv4 address other than
/// 0.0.0.0 and 169.254/16, or an IPv6 address other than link-local, :: and ::1, on an interface
/// that is up, running and not loopback.
namespace RoutableAddress {
bool isPresent(const std::vector<netlink::KernelLink>& links, const std::vector<netlink::KernelAddress>& addresses);
/// The same over a fresh reading of the kernel.
bool isPresent();
} // namespace RoutableAddress

/// Which indexes the announcements add to or take from the known list of interfaces; true when the
/// list changed. A link whose state alone changed is no change of the list.
bool updateInterfaceList(std::set<std::uint32_t>& known, std::span<const std::uint8_t> announcements);

/// The interface-list port on Linux: the kernel's link announcements (its routing socket's link
/// group), read on the given queue. Only an interface appearing or disappearing is a change.
///
/// Promises: `onChange` runs on the queue, never after the subscription ended. When the
/// announcements cannot be followed, a warning says so and no subscription is given.
class InterfaceListWatch final : public InterfaceListWatching {
public:
    /// `log` outlives the watch.
    explicit InterfaceListWatch(LogSink& log) : log_(log) {}
    std::unique_ptr<InterfaceListSubscription> watch(asio::any_io_executor queue, std::function<void()> onChange) override;

private:
    LogSink& log_;
};

/// Calls `onReturn` when the network comes back: after a change of addresses or links, when this
/// machine has a routable address again after having had none. Never at construction; once a
/// return. `onReturn` runs on the executor; none begins after the watcher ended, and ending it waits
/// for a call under way (so `onReturn` must not end its own watcher).
class NetworkReturnWatcher {
public:
    /// None when the kernel's announcements cannot be followed.
    static std::unique_ptr<NetworkReturnWatcher> make(asio::any_io_executor executor, std::function<void()> onReturn);
    ~NetworkReturnWatcher();

    struct Reader;

private:
    explicit NetworkReturnWatcher(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) {}
    std::shared_ptr<Reader> reader_;
};

} // namespace ov
