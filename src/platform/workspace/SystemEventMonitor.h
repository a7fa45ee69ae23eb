#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/logging/LogSink.h"
#include "platform/network/InterfaceListWatch.h"
#include "ports/system/SystemPorts.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

/// The application-wide system events as one stream: the program became active, the screens
/// changed (one added, removed or rearranged), the network came back, or an address of one of the
/// program's own schemes arrived. The desktop's signals reach it through `applicationBecameActive`
/// and `screensChanged` (the composition root connects Qt's application and screen signals to
/// them); addresses through `receive`. The network's return comes from the kernel's announcements
/// through a `NetworkReturnWatcher` of its own, or through `networkReturned`.
///
/// Events published before any stream was opened are kept for the first stream, the newest 64 of
/// them; later streams get only what comes after they open. Releasing the monitor ends every stream.
/// Callable from any thread.
class SystemEventMonitor final : public SystemEventSource {
public:
    static constexpr std::int64_t pendingLimit = 64;

    /// `urlSchemes`: the schemes whose addresses are accepted, compared without letter case.
    /// `network`: where the network-return watcher reads the kernel's announcements, from now on;
    /// none: no watcher (only `networkReturned` tells of a return). A watcher the kernel refuses is
    /// reported once in the log. `log` outlives the monitor.
    SystemEventMonitor(const std::set<std::string>& urlSchemes, LogSink& log,
                       std::optional<asio::any_io_executor> network = std::nullopt);
    ~SystemEventMonitor() override;
    SystemEventMonitor(const SystemEventMonitor&) = delete;
    SystemEventMonitor& operator=(const SystemEventMonitor&) = delete;

    AsyncQueue<SystemEvent> events() override { return broadcast_.makeStream(); }

    void applicationBecameActive();
    void screensChanged();
    void networkReturned();
    /// The addresses the desktop asked the program to open, in that order.
    void receive(const std::vector<std::string>& openedURLs);

private:
    Broadcast<SystemEvent> broadcast_{BroadcastReplay::pendingUntilFirstConsumer(pendingLimit),
                                      StreamBuffering::unbounded()};
    std::set<std::string> schemes_;
    LogSink& log_;
    /// Ended first when the monitor goes: its callback refers to the monitor.
    std::unique_ptr<NetworkReturnWatcher> network_;
};

} // namespace ov
