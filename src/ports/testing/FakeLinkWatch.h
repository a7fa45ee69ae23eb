#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/link/LinkPorts.h"
#include "ports/system/SystemPorts.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// Link facts the test publishes; every stream starts with the latest.
class FakeLinkInspector final : public LinkInspector {
public:
    asio::awaitable<LinkFacts> currentFacts() override;
    AsyncQueue<LinkFacts> factUpdates() override;
    asio::awaitable<LinkKind> linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) override;

    void publish(LinkFacts facts);
    /// What a fresh reading finds from now on, before the updates tell of it (none: the last published).
    void setCurrentFacts(std::optional<LinkFacts> facts) { current_ = std::move(facts); }

private:
    Broadcast<LinkFacts> facts_ = Broadcast<LinkFacts>::withLatest(LinkFacts::unread(), StreamBuffering::unbounded());
    std::optional<LinkFacts> current_;
};

/// The link-local readings as the test sets them; counts how often they were read.
class FakeLinkLocalAddressService final : public LinkLocalAddressService {
public:
    SecureNeighborState secureNeighborState() override;
    std::vector<std::string> servicesWithIPv6Off(std::vector<std::string> among) override;
    /// The managed services set, as far as they are among those asked of.
    std::vector<std::string> managedServices(std::vector<std::string> among) override;
    asio::awaitable<void> repair(const PrivilegedPrompt& prompt) override;
    bool canAskForAdministrator() const override;

    /// Whether the administrator's prompt program is there (it is, unless the test says not).
    void setCanAskForAdministrator(bool can);
    void setServicesWithIPv6Off(std::vector<std::string> services);
    void setManagedServices(std::vector<std::string> services);
    /// How each later repair ends: thrown as the failure, or a success when none.
    void setRepairFailure(std::optional<LinkLocalRepairFailure> failure);
    int reads() const;
    int repairs() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> servicesOff_;
    std::vector<std::string> managed_;
    int reads_ = 0;
    int repairs_ = 0;
    std::optional<LinkLocalRepairFailure> repairFailure_;
    bool canAsk_ = true;
};

/// System events the test sends.
class FakeSystemEventSource final : public SystemEventSource {
public:
    AsyncQueue<SystemEvent> events() override;
    void send(SystemEvent event);

private:
    Broadcast<SystemEvent> events_{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
};

} // namespace ov::testing
