/*
 * Decides once, at construction, whether this process can update itself, then forwards checks,
 * installs and the relaunch handler to the controller through the main queue. A null controller_
 * marks a disabled service, so each method that would use the controller tests it first. The
 * replace check stands apart: it needs no controller and asks only the file system and the
 * process's user.
 */
#include "updates/FrameworkUpdateService.h"

#include "core/concurrency/MainHop.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::updates {

namespace {

constexpr auto serviceLog = LogCategory::updates;

} // namespace

FrameworkUpdateService::FrameworkUpdateService(std::optional<UpdateFeedConfiguration> configuration,
                                               std::shared_ptr<LogSink> log, Host host, MainQueue& main,
                                               const UpdateEngineFactory& engine)
    : broadcast_(Broadcast<UpdateStatus>::withLatest(UpdateStatus::disabled(), StreamBuffering::unbounded())),
      bundle_(std::move(host.bundle)), main_(main) {
    if (!configuration) {
        log->info(serviceLog, "This build has no update feed; updates are unavailable");
        return;
    }
    if (const auto problems = configuration->problems(UpdateHostFacts::ofManifest(host.manifest)); !problems.empty()) {
        std::string joined;
        for (const auto problem : problems) {
            joined += (joined.empty() ? "" : "; ") + std::string(message(problem));
        }
        log->warning(serviceLog, "Updates are unavailable: " + joined);
        return;
    }
    // A shared controller keeps the feed address and engine it was made with; the ones passed here
    // then go unused.
    if (auto running = UpdaterController::running()) {
        log->info(serviceLog, "An update service already runs in this process; the new one shares it");
        controller_ = std::move(running);
    } else {
        controller_ = UpdaterController::make(configuration->feedAddress, engine, log);
    }
    // Replaces the broadcast that began as disabled, so streams made from here on carry the
    // controller's statuses.
    broadcast_ = controller_->broadcast();
}

FrameworkUpdateService::~FrameworkUpdateService() {
    // With a controller the broadcast is the controller's and may serve another service too, so it
    // is not finished here.
    if (!controller_) {
        broadcast_.finish();
    }
}

asio::awaitable<void> FrameworkUpdateService::checkForUpdates() {
    if (!controller_) {
        co_return;
    }
    // The copied pointer keeps the controller alive until the work has run on the main thread.
    auto work = [controller = controller_] {
        controller->checkForUpdates();
        return true;
    };
    co_await onMain<bool>(main_, work);
}

asio::awaitable<void> FrameworkUpdateService::installUpdate() {
    if (!controller_) {
        co_return;
    }
    auto work = [controller = controller_] {
        controller->installUpdate();
        return true;
    };
    co_await onMain<bool>(main_, work);
}

asio::awaitable<bool> FrameworkUpdateService::installsWithoutAuthorization() {
    co_return canReplace(bundle_);
}

bool FrameworkUpdateService::canReplace(const std::filesystem::path& bundle) {
    if (::access(bundle.c_str(), W_OK) != 0) {
        return false;
    }
    const auto folder = bundle.parent_path();
    // Swapping the bundle changes entries of its parent, hence the second test. A bare name such
    // as `app` has an empty parent, which means the current folder.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        return false;
    }
    struct stat facts {};
    if (::stat(bundle.c_str(), &facts) != 0) {
        return false;
    }
    // A group-writable bundle owned by root can pass both access tests and still fails here.
    return static_cast<std::uint32_t>(facts.st_uid) == static_cast<std::uint32_t>(::getuid());
}

void FrameworkUpdateService::setRelaunchHandler(std::function<void(bool)> handler) {
    if (!controller_) {
        return;
    }
    auto controller = controller_;
    main_.post(
        [controller, handler = std::move(handler)]() mutable { controller->setRelaunchHandler(std::move(handler)); });
}

} // namespace ov::updates
