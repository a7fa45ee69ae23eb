#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "ports/link/LinkPorts.h"

#include <asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ov::app {

/// The interfaces and their addresses as the link-local monitor follows them: every interface that
/// is up, loopback aside, with whether it carries an IPv4 address and an IPv6 link-local one
/// (getifaddrs), named in ascending order; its kind is Wi-Fi when the kernel calls it wireless,
/// Ethernet otherwise. No cable facts are read (the cable stays unknown).
///
/// Promises: the interfaces are read again at each `currentFacts` and, once a stream was asked for,
/// every `pollInterval` on the executor, and streams receive the facts only when they changed. The
/// poll holds the inspector weakly and ends with it. Callable from any thread.
class InterfaceAddressInspector final : public LinkInspector,
                                        public std::enable_shared_from_this<InterfaceAddressInspector> {
public:
    static constexpr TimeSpan pollInterval = TimeSpan::seconds(5);
    using Reader = std::function<std::vector<ClassifiedInterface>()>;

    static std::shared_ptr<InterfaceAddressInspector> make(asio::any_io_executor executor,
                                                           std::shared_ptr<ClockService> clock, Reader read = {});
    ~InterfaceAddressInspector() override;

    asio::awaitable<LinkFacts> currentFacts() override;
    AsyncQueue<LinkFacts> factUpdates() override;
    asio::awaitable<LinkKind> linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) override;

    /// This machine's interfaces now, read with getifaddrs; the kinds from `networkClassFolder`.
    static std::vector<ClassifiedInterface> readInterfaces(const std::filesystem::path& networkClassFolder = "/sys/class/net");

private:
    InterfaceAddressInspector(asio::any_io_executor executor, std::shared_ptr<ClockService> clock, Reader read);
    LinkFacts read();

    const asio::any_io_executor executor_;
    const std::shared_ptr<ClockService> clock_;
    const Reader read_;
    Broadcast<LinkFacts> facts_;
    std::mutex mutex_;
    Task<void> polling_; // guarded by mutex_
};

} // namespace ov::app
