/*
 * Answers link, address and system-event queries from values the test sets instead of reading the
 * machine. Link facts and system events go out through broadcasts, from which each caller gets its
 * own stream. The address service keeps its settings and counters under a mutex, so they can be
 * changed while other threads query it.
 */
#include "ports/testing/FakeLinkWatch.h"

#include <algorithm>

namespace ov::testing {

// An override set through setCurrentFacts wins over published facts until it is cleared, even if
// newer facts are published meanwhile. Without one, latest() can be dereferenced because the
// broadcast starts out holding unread facts.
asio::awaitable<LinkFacts> FakeLinkInspector::currentFacts() { co_return current_ ? *current_ : *facts_.latest(); }

AsyncQueue<LinkFacts> FakeLinkInspector::factUpdates() { return facts_.makeStream(); }

asio::awaitable<LinkKind> FakeLinkInspector::linkKind(NetworkInterfaceID, std::optional<InterfaceMedium>) {
    co_return LinkKind::unknown;
}

void FakeLinkInspector::publish(LinkFacts facts) { facts_.publish(std::move(facts)); }

SecureNeighborState FakeLinkLocalAddressService::secureNeighborState() {
    const std::lock_guard lock(mutex_);
    ++reads_;
    return SecureNeighborState{};
}

std::vector<std::string> FakeLinkLocalAddressService::servicesWithIPv6Off(std::vector<std::string>) {
    const std::lock_guard lock(mutex_);
    // The test's list is returned as it is, without narrowing it to the services asked about.
    return servicesOff_;
}

std::vector<std::string> FakeLinkLocalAddressService::managedServices(std::vector<std::string> among) {
    const std::lock_guard lock(mutex_);
    // Filters the caller's list, so its order and duplicates survive. With B and C managed, asking
    // about A and B returns just B.
    std::erase_if(among, [this](const std::string& service) {
        return std::find(managed_.begin(), managed_.end(), service) == managed_.end();
    });
    return among;
}

// An asio coroutine starts when awaited, so a repair is counted then and not when the awaitable is
// created. Failed repairs count as well.
asio::awaitable<void> FakeLinkLocalAddressService::repair(const PrivilegedPrompt&) {
    std::optional<LinkLocalRepairFailure> failure;
    {
        const std::lock_guard lock(mutex_);
        ++repairs_;
        failure = repairFailure_;
    }
    // The failure was copied under the lock and is thrown after its release. It stays set, so
    // later repairs fail too until the test clears it.
    if (failure) {
        throw LinkLocalRepairError(*failure);
    }
    co_return;
}

void FakeLinkLocalAddressService::setRepairFailure(std::optional<LinkLocalRepairFailure> failure) {
    const std::lock_guard lock(mutex_);
    repairFailure_ = failure;
}

bool FakeLinkLocalAddressService::canAskForAdministrator() const {
    const std::lock_guard lock(mutex_);
    return canAsk_;
}

void FakeLinkLocalAddressService::setCanAskForAdministrator(bool can) {
    const std::lock_guard lock(mutex_);
    canAsk_ = can;
}

void FakeLinkLocalAddressService::setServicesWithIPv6Off(std::vector<std::string> services) {
    const std::lock_guard lock(mutex_);
    servicesOff_ = std::move(services);
}

void FakeLinkLocalAddressService::setManagedServices(std::vector<std::string> services) {
    const std::lock_guard lock(mutex_);
    managed_ = std::move(services);
}

int FakeLinkLocalAddressService::reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
}

int FakeLinkLocalAddressService::repairs() const {
    const std::lock_guard lock(mutex_);
    return repairs_;
}

AsyncQueue<SystemEvent> FakeSystemEventSource::events() { return events_.makeStream(); }

void FakeSystemEventSource::send(SystemEvent event) { events_.publish(std::move(event)); }

} // namespace ov::testing
