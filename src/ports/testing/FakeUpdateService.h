#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/system/PermissionPorts.h"

#include <functional>
#include <optional>

namespace ov::testing {

/// The update port as a test plays it: a status the test publishes, counts of the checks and
/// installs asked for, and whether installing needs no authorisation.
class FakeUpdateService final : public UpdateService {
public:
    /// With `initial`, a new status stream starts with it; without, with the first one published.
    explicit FakeUpdateService(std::optional<UpdateStatus> initial = std::nullopt)
        : status(initial ? Broadcast<UpdateStatus>::withLatest(*initial, StreamBuffering::unbounded())
                         : Broadcast<UpdateStatus>(BroadcastReplay::latest(), StreamBuffering::unbounded())) {}

    AsyncQueue<UpdateStatus> statusUpdates() override { return status.makeStream(); }
    asio::awaitable<void> checkForUpdates() override {
        ++checks;
        co_return;
    }
    asio::awaitable<void> installUpdate() override {
        ++installs;
        co_return;
    }
    asio::awaitable<bool> installsWithoutAuthorization() override { co_return installsAlone; }
    void setRelaunchHandler(std::function<void(bool)>) override {}

    Broadcast<UpdateStatus> status;
    int checks = 0;
    int installs = 0;
    bool installsAlone = true;
};

} // namespace ov::testing
