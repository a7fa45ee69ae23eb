#pragma once

#include "application/stage/StageFacade.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <memory>
#include <mutex>

namespace ov {
class DisplaySessionRegistry;
} // namespace ov

namespace ov::app {

/// Waking a sleeping computer from its stage window: the session registry asks that computer's
/// session to send the request on its live connection. The stage is made before the display role,
/// so the registry is attached once the role exists; until then (and once it has gone) there is no
/// session to ask, and nothing is sent. Any thread.
class RegistryComputerWake final : public ComputerWakeRequests {
public:
    /// Held weakly: the registry's owner, the role, decides how long it lives.
    void attach(std::weak_ptr<DisplaySessionRegistry> registry);
    asio::awaitable<void> wakeComputer(InstallationID computer) override;

private:
    std::mutex mutex_;
    std::weak_ptr<DisplaySessionRegistry> registry_;
};

/// The analytics recorder of this build: it sends nothing anywhere and keeps nothing.
class SilentAnalyticsRecorder final : public AnalyticsRecorder {
public:
    void record(const AnalyticsEvent&) override {}
    void setUserProperties(const AnalyticsUserProperties&) override {}
};

} // namespace ov::app
