/*
 * Passes a wake request on to the display session registry while one is attached and alive, and
 * otherwise finishes without doing anything.
 */
#include "app/stage/StageAdapters.h"

#include "application/registry/DisplaySessionRegistry.h"

namespace ov::app {

void RegistryComputerWake::attach(std::weak_ptr<DisplaySessionRegistry> registry) {
    const std::lock_guard lock(mutex_);
    registry_ = std::move(registry);
}

asio::awaitable<void> RegistryComputerWake::wakeComputer(InstallationID computer) {
    std::shared_ptr<DisplaySessionRegistry> registry;
    {
        const std::lock_guard lock(mutex_);
        // The strong pointer keeps the registry alive through the wait, which begins after the
        // lock is released.
        registry = registry_.lock();
    }
    if (registry) {
        co_await registry->wakeComputer(computer);
    }
}

} // namespace ov::app
