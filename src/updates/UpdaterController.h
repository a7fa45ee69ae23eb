#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/logging/LogSink.h"
#include "core/updates/UpdateStatus.h"
#include "updates/UpdateCycle.h"
#include "updates/engine/UpdateEngine.h"

#include <functional>
#include <memory>
#include <string>

namespace ov::updates {

class UpdaterController;

/// The user driver handed to the engine: it shows nothing and forwards every call to its
/// controller; without one (gone, or not yet set) it answers what must be answered with *dismiss*.
class SilentUpdateUserDriver final : public UpdateUserDriver {
public:
    void attach(std::weak_ptr<UpdaterController> controller) { controller_ = std::move(controller); }

    void checkStarted() override;
    void updateFound(const FeedItem& item, ItemStage stage, Reply reply) override;
    void updateNotFound(const EngineError& error) override;
    void updaterError(const EngineError& error) override;
    void downloadStarted() override;
    void expectedDownloadLength(std::uint64_t bytes) override;
    void extractionStarted() override;
    void readyToInstallAndRelaunch(Reply reply) override;
    void installing(bool applicationTerminated, Trigger retry) override;
    void installationDismissed() override;

private:
    std::weak_ptr<UpdaterController> controller_;
};

/// Owns the update engine, drives it without a window and turns every call of the engine into a
/// change of one `UpdateCycle`, whose status it publishes (latest value replayed, each stream
/// keeping the newest one). Where the engine waits for a person (download this update? install and
/// relaunch now?), the controller holds the reply until `installUpdate()` is called, and releases a
/// held reply unanswered as soon as the cycle no longer holds it. Main thread only; at most one per
/// process is made, by the update service.
class UpdaterController final : public UpdateEngineDelegate, public std::enable_shared_from_this<UpdaterController> {
public:
    /// Makes the controller and its engine and starts the engine: "Updates are checked automatically
    /// at " + the address, or an error line and the status disabled when the engine cannot start.
    static std::shared_ptr<UpdaterController> make(std::string feedAddress, const UpdateEngineFactory& engine,
                                                   std::shared_ptr<LogSink> log);
    ~UpdaterController() override;

    /// The controller that runs in this process, if one still does.
    static std::shared_ptr<UpdaterController> running();

    Broadcast<UpdateStatus>& broadcast() noexcept { return broadcast_; }
    /// Called with true when the engine relaunches the program, with false when an announced
    /// relaunch does not happen.
    void setRelaunchHandler(std::function<void(bool)> handler) { relaunchHandler_ = std::move(handler); }

    /// Starts a check when the cycle allows one: not while an answer is held, and only from
    /// notChecked, upToDate or failed.
    void checkForUpdates();
    /// Gives the held answer: downloads an available update, installs a ready one.
    void installUpdate();

    const UpdateCycle& cycle() const noexcept { return cycle_; }

    // The engine's delegate.
    std::string feedAddress() override { return feedAddress_; }
    void didNotFindUpdate(const EngineError& error) override;
    bool willInstallOnQuit(const FeedItem& item, std::function<void()> installNow) override;
    void willRelaunch() override;
    void didAbort(const EngineError& error) override;

    // What the driver forwards.
    void checkStarted();
    void updateFound(const FeedItem& item, ItemStage stage, UpdateUserDriver::Reply reply);
    void notFound();
    void updateFailed(const EngineError& error);
    void downloadStarted();
    void expectedDownloadLength(std::uint64_t bytes);
    void extractionStarted();
    void readyToRelaunch(UpdateUserDriver::Reply reply);
    void installationStarted(bool applicationTerminated, UpdateUserDriver::Trigger retry);
    void installationDismissed();

    /// "domain code: description"
    static std::string describe(const EngineError& error);

private:
    UpdaterController(std::string feedAddress, std::shared_ptr<LogSink> log);
    void settle();
    void relaunchRule();
    void logInstallingIfSo();

    Broadcast<UpdateStatus> broadcast_;
    std::function<void(bool)> relaunchHandler_;
    std::string feedAddress_;
    std::shared_ptr<LogSink> log_;
    SilentUpdateUserDriver userDriver_;
    std::unique_ptr<UpdateEngine> engine_;
    UpdateCycle cycle_;
    bool isRelaunchAnnounced_ = false;
    UpdateUserDriver::Reply heldChoice_;
    UpdateUserDriver::Trigger heldTrigger_;
};

} // namespace ov::updates
