#pragma once

#include "application/registry/DisplaySessionRegistry.h"
#include "application/services/StatisticsLine.h"

#include <memory>

namespace ov::app {

/// The display session registry as the statistics reporter reaches it: each tick closes every
/// session's statistics windows through the registry, which hands the sessions the process figures
/// of the period.
///
/// This program builds no diagnostics collector, so the peers' diagnostics and the last speed test
/// are not gathered here: they answer empty.
class RegistryStatisticsSource final : public SessionDiagnosticsSource {
public:
    explicit RegistryStatisticsSource(std::shared_ptr<DisplaySessionRegistry> registry)
        : registry_(std::move(registry)) {}

    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant at, ProcessResources resources) override {
        return registry_->closeStatisticsWindows(at, resources);
    }
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override { co_return std::vector<DiagnosticsPeer>{}; }
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override { co_return std::nullopt; }

private:
    std::shared_ptr<DisplaySessionRegistry> registry_;
};

} // namespace ov::app
