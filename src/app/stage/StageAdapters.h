#pragma once

#include "application/stage/StageFacade.h"
#include "core/logging/LogSink.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <memory>

namespace ov::app {

/// Waking a sleeping computer from its stage window: the display's sessions offer no wake here, so
/// the request is logged and nothing is sent.
class LoggedComputerWake final : public ComputerWakeRequests {
public:
    explicit LoggedComputerWake(std::shared_ptr<LogSink> log) : log_(std::move(log)) {}
    asio::awaitable<void> wakeComputer(InstallationID computer) override;

private:
    std::shared_ptr<LogSink> log_;
};

/// The analytics recorder of this build: it sends nothing anywhere and keeps nothing.
class SilentAnalyticsRecorder final : public AnalyticsRecorder {
public:
    void record(const AnalyticsEvent&) override {}
    void setUserProperties(const AnalyticsUserProperties&) override {}
};

} // namespace ov::app
