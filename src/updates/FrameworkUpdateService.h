#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/MainQueue.h"
#include "ports/system/PermissionPorts.h"
#include "updates/UpdateFeedConfiguration.h"
#include "updates/UpdaterController.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace ov::updates {

/// The update port of the program. Whether updates are available is settled at construction: no
/// feed configured, or a configuration with problems (logged once), leaves the service disabled for
/// good (its stream gives disabled, checks and installs do nothing, a relaunch handler is dropped);
/// otherwise it drives the one `UpdaterController` of the process, sharing a running one. Whether
/// the program can replace itself without an administrator is read from the file system. Its
/// operations may be called from any thread; the controller is only touched on the main thread.
class FrameworkUpdateService final : public UpdateService {
public:
    /// Where the running program lies: the folder that holds it (`bin/orvane` and its manifest)
    /// and its manifest file.
    struct Host {
        std::filesystem::path bundle;
        std::filesystem::path manifest;
    };

    /// Must be made on the main thread.
    FrameworkUpdateService(std::optional<UpdateFeedConfiguration> configuration, std::shared_ptr<LogSink> log,
                           Host host, MainQueue& main, const UpdateEngineFactory& engine);
    /// Ends the status streams of a service without a controller; a controller's end with it.
    ~FrameworkUpdateService() override;

    AsyncQueue<UpdateStatus> statusUpdates() override { return broadcast_.makeStream(); }
    asio::awaitable<void> checkForUpdates() override;
    asio::awaitable<void> installUpdate() override;
    asio::awaitable<bool> installsWithoutAuthorization() override;
    void setRelaunchHandler(std::function<void(bool)> handler) override;

    /// The rule behind `installsWithoutAuthorization`: the bundle and the folder holding it are
    /// writable for this process and the bundle belongs to its real user.
    static bool canReplace(const std::filesystem::path& bundle);

private:
    Broadcast<UpdateStatus> broadcast_;
    std::shared_ptr<UpdaterController> controller_;
    std::filesystem::path bundle_;
    MainQueue& main_;
};

} // namespace ov::updates
