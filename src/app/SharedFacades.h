#pragma once

#include "app/LiveGeneralSettingsFacade.h"
#include "application/devices/LinkLocalMonitor.h"
#include "application/settings/LiveAdvancedSettingsFacade.h"
#include "application/settings/LivePermissionsSettingsFacade.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

namespace ov::app {

/// The settings facades the role keeps for the life of the process, with the link-local monitor the
/// Permissions tab reports. They all live on one strand (the facades' executor).
struct SharedFacades {
    asio::any_io_executor executor;
    std::shared_ptr<LinkLocalMonitor> linkLocal;
    std::shared_ptr<LiveGeneralSettingsFacade> general;
    std::shared_ptr<LivePermissionsSettingsFacade> permissions;
    std::shared_ptr<LiveAdvancedSettingsFacade> advanced;

    /// Starts the link-local monitor, then the General, Permissions and Advanced facades one after
    /// the other on the facades' executor; returns once each has published its first read. Not a
    /// coroutine.
    asio::awaitable<void> start();
    /// What the three tabs show now; read on the facades' executor.
    std::string diagnosticsLine() const;
    /// Logs `diagnosticsLine` from the facades' executor. Not a coroutine.
    asio::awaitable<void> logDiagnostics(LogSink& log) const;
};

} // namespace ov::app
