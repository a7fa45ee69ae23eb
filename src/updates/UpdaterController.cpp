/*
 * Turns the update engine's callbacks into one published status and answers the engine's questions
 * only when the program asks for it. Calls arrive through the driver, which locks a weak pointer
 * to the controller, or through the delegate methods. A handler that changes `cycle_` finishes
 * with `settle()`, which drops callbacks the cycle no longer holds and publishes the status. A
 * reply in `heldChoice_` or a trigger in `heldTrigger_` waits there until `installUpdate()` uses
 * it, and `cycle_.held` says which one counts, so it must be right before `settle()` runs.
 */
#include "updates/UpdaterController.h"

#include "updates/UpdateFeedConfiguration.h"

#include <fmt/format.h>
#include <mutex>

namespace ov::updates {

namespace {

constexpr auto controllerLog = LogCategory::updates;

// Guards the pointer below, which `make` writes and `running` reads. The pointer is weak, so it
// never keeps a controller alive.
std::mutex runningMutex;
std::weak_ptr<UpdaterController> runningController;

UpdateCycle::Stage stageOf(ItemStage stage) {
    switch (stage) {
    case ItemStage::downloaded:
        return UpdateCycle::Stage::alreadyDownloaded;
    case ItemStage::installing:
        return UpdateCycle::Stage::alreadyInstalling;
    case ItemStage::notDownloaded:
        break;
    }
    return UpdateCycle::Stage::offered;
}

/// The step the engine's failure stopped at: a feed that could not be read is a failed check, an
/// archive that could not be fetched a failed download, an item without a valid signature or an
/// archive whose signature or contents were refused a refusal, and a failed install an install.
UpdateStatus::Failure failureOf(const EngineError& error) {
    using Failure = UpdateStatus::Failure;
    // Codes mean something only within the engine's own domain; an equal number from another
    // domain is no download or install failure and counts as a failed check.
    if (error.domain != engineErrors::domain) {
        return Failure::check;
    }
    switch (error.code) {
    case engineErrors::downloadFailed:
        return Failure::download;
    case engineErrors::signatureRejected:
    case engineErrors::archiveRejected:
        return Failure::refused;
    case engineErrors::installFailed:
        return Failure::install;
    default:
        return Failure::check;
    }
}

// The answers whose callback lives in `heldChoice_`. A new held answer that keeps a reply has to
// be listed here, or `settle()` drops the reply right after it was stored.
bool holdsChoice(UpdateCycle::HeldAnswer held) {
    using H = UpdateCycle::HeldAnswer;
    return held == H::downloadChoice || held == H::resumeChoice || held == H::relaunchChoice;
}

// The answers whose callback lives in `heldTrigger_`. No value is in both lists, so at most one of
// the two callbacks outlives a `settle()`.
bool holdsTrigger(UpdateCycle::HeldAnswer held) {
    using H = UpdateCycle::HeldAnswer;
    return held == H::installOnQuit || held == H::retryTermination;
}

} // namespace

// The driver: every call forwards to the controller; without one, replies are dismissed at once.

void SilentUpdateUserDriver::checkStarted() {
    // The locked pointer keeps the controller alive until the forwarded call returns, even if its
    // last other owner lets go meanwhile.
    if (auto controller = controller_.lock()) {
        controller->checkStarted();
    }
}
void SilentUpdateUserDriver::updateFound(const FeedItem& item, ItemStage stage, Reply reply) {
    if (auto controller = controller_.lock()) {
        controller->updateFound(item, stage, std::move(reply));
    } else {
        reply(UserChoice::dismiss);
    }
}
void SilentUpdateUserDriver::updateNotFound(const EngineError&) {
    if (auto controller = controller_.lock()) {
        controller->notFound();
    }
}
void SilentUpdateUserDriver::updaterError(const EngineError& error) {
    if (auto controller = controller_.lock()) {
        controller->updateFailed(error);
    }
}
void SilentUpdateUserDriver::downloadStarted() {
    if (auto controller = controller_.lock()) {
        controller->downloadStarted();
    }
}
void SilentUpdateUserDriver::expectedDownloadLength(std::uint64_t bytes) {
    if (auto controller = controller_.lock()) {
        controller->expectedDownloadLength(bytes);
    }
}
void SilentUpdateUserDriver::extractionStarted() {
    if (auto controller = controller_.lock()) {
        controller->extractionStarted();
    }
}
void SilentUpdateUserDriver::readyToInstallAndRelaunch(Reply reply) {
    if (auto controller = controller_.lock()) {
        controller->readyToRelaunch(std::move(reply));
    } else {
        reply(UserChoice::dismiss);
    }
}
void SilentUpdateUserDriver::installing(bool applicationTerminated, Trigger retry) {
    if (auto controller = controller_.lock()) {
        controller->installationStarted(applicationTerminated, std::move(retry));
    }
}
void SilentUpdateUserDriver::installationDismissed() {
    if (auto controller = controller_.lock()) {
        controller->installationDismissed();
    }
}

UpdaterController::UpdaterController(std::string feedAddress, std::shared_ptr<LogSink> log)
    : broadcast_(Broadcast<UpdateStatus>::withLatest(UpdateStatus::disabled(), StreamBuffering::bufferingNewest(1))),
      feedAddress_(std::move(feedAddress)), log_(std::move(log)) {}

UpdaterController::~UpdaterController() {
    // The engine goes first: nothing it still reports reaches a controller being torn down.
    engine_.reset();
    broadcast_.finish();
}

std::shared_ptr<UpdaterController> UpdaterController::running() {
    std::lock_guard lock(runningMutex);
    return runningController.lock();
}

std::shared_ptr<UpdaterController> UpdaterController::make(std::string feedAddress, const UpdateEngineFactory& engine,
                                                           std::shared_ptr<LogSink> log) {
    // The constructor is private, so `std::make_shared` cannot reach it.
    std::shared_ptr<UpdaterController> controller(new UpdaterController(std::move(feedAddress), std::move(log)));
    // Attached before the factory gets the driver, so that calls the engine makes while it is made
    // or started already find the controller.
    controller->userDriver_.attach(controller);
    {
        std::lock_guard lock(runningMutex);
        runningController = controller;
    }
    auto made = engine ? engine(controller->userDriver_, *controller) : nullptr;
    std::optional<EngineError> failure;
    // An empty factory and one that returns null end the same way: both become an ordinary start
    // failure and share the path below.
    if (!made) {
        failure = EngineError{std::string(engineErrors::domain), engineErrors::engineCannotStart, "no update engine"};
    } else {
        failure = made->start();
    }
    if (failure) {
        controller->log_->error(
            controllerLog,
            fmt::format("The update engine cannot start ({}); updates are unavailable", describe(*failure)));
        // `engine_` is still null here, which makes `checkForUpdates()` and `installUpdate()` do
        // nothing for the rest of this controller's life. The caller still gets a usable object
        // whose status says disabled.
        controller->broadcast_.publishIfChanged(UpdateStatus::disabled());
        return controller;
    }
    if (!made->automaticallyChecks()) {
        made->setAutomaticallyChecks(true);
    }
    // Downloads wait for a person: with automatic downloading on, the engine could fetch an update
    // without `installUpdate()` being called.
    if (made->automaticallyDownloads()) {
        made->setAutomaticallyDownloads(false);
    }
    controller->engine_ = std::move(made);
    controller->log_->info(controllerLog, "Updates are checked automatically at " + controller->feedAddress_);
    controller->settle();
    return controller;
}

std::string UpdaterController::describe(const EngineError& error) {
    return fmt::format("{} {}: {}", error.domain, error.code, error.description);
}

// The common end of the handlers. Callbacks are released first, judged by `cycle_.held` as it
// stands now, then the status goes out; an unchanged status is not published again, so calling
// this twice does no harm.
void UpdaterController::settle() {
    if (!holdsChoice(cycle_.held)) {
        heldChoice_ = nullptr;
    }
    if (!holdsTrigger(cycle_.held)) {
        heldTrigger_ = nullptr;
    }
    broadcast_.publishIfChanged(cycle_.status);
}

// Takes back an announced relaunch that will not happen. The flag is cleared before the handler
// runs, so one `willRelaunch()` gives at most one call with false, even when both `updateFailed()`
// and `didAbort()` report the same failure.
void UpdaterController::relaunchRule() {
    if (!isRelaunchAnnounced_) {
        return;
    }
    isRelaunchAnnounced_ = false;
    log_->info(controllerLog, "The update ended without the relaunch");
    if (relaunchHandler_) {
        relaunchHandler_(false);
    }
}

void UpdaterController::checkForUpdates() {
    if (!engine_ || cycle_.held != UpdateCycle::HeldAnswer::none) {
        return;
    }
    // While an update is checked for, offered, downloading or installing, a new check would
    // disturb the session under way, so only the resting states pass.
    const auto kind = cycle_.status.kind();
    if (kind != UpdateStatus::Kind::notChecked && kind != UpdateStatus::Kind::upToDate &&
        kind != UpdateStatus::Kind::failed) {
        return;
    }
    if (engine_->canCheckForUpdates()) {
        engine_->checkForUpdates();
    } else {
        log_->debug(controllerLog,
                    "A check was asked for while the update engine is busy; the running check reports instead");
    }
}

void UpdaterController::logInstallingIfSo() {
    if (cycle_.status.kind() == UpdateStatus::Kind::installing) {
        log_->info(controllerLog, "Installing the update and relaunching, as asked");
    }
}

// Answers whatever is held. A fresh update usually needs two calls: the first answers
// `downloadChoice` and the download runs; `readyToRelaunch()` then holds `relaunchChoice`, and the
// second call installs. An update held as `resumeChoice` needs one, because `relaunchRequested`
// lets `readyToRelaunch()` answer by itself.
void UpdaterController::installUpdate() {
    if (!engine_) {
        return;
    }
    using H = UpdateCycle::HeldAnswer;
    switch (cycle_.held) {
    case H::none:
        return;
    case H::downloadChoice: {
        // Cleared before the reply is called, because the engine may call back from inside it and
        // set a new held answer, which clearing afterwards would wipe out.
        cycle_.held = H::none;
        // Moved out of the member first, so a `settle()` reached from inside the reply cannot
        // destroy the function while it runs.
        auto choice = std::exchange(heldChoice_, nullptr);
        if (choice) {
            choice(UserChoice::install);
        }
        break;
    }
    case H::resumeChoice:
    case H::relaunchChoice: {
        cycle_.held = H::none;
        // Remembered for later steps: `extractionStarted()` then shows installing instead of
        // downloading, and `readyToRelaunch()` does not ask again.
        cycle_.relaunchRequested = true;
        if (cycle_.version) {
            // Set before the reply goes out, so that a failure reported during the call replaces
            // installing and not the other way round.
            cycle_.status = UpdateStatus::installing(*cycle_.version);
        }
        logInstallingIfSo();
        auto choice = std::exchange(heldChoice_, nullptr);
        if (choice) {
            choice(UserChoice::install);
        }
        break;
    }
    case H::installOnQuit:
    case H::retryTermination: {
        if (cycle_.version) {
            cycle_.status = UpdateStatus::installing(*cycle_.version);
        }
        logInstallingIfSo();
        // Called through a copy and left held, unlike a choice: if the program does not quit this
        // time, a further `installUpdate()` can trigger it again. The copy also survives a
        // callback that replaces or clears the member.
        if (auto trigger = heldTrigger_) {
            trigger();
        }
        break;
    }
    }
    settle();
}

void UpdaterController::didNotFindUpdate(const EngineError&) {
    notFound();
}

void UpdaterController::notFound() {
    cycle_.notFound();
    settle();
}

// Returns true when the controller takes over `installNow`. It declines without touching the cycle
// when the item gives no version or another answer is already held, so a waiting reply is not
// displaced.
bool UpdaterController::willInstallOnQuit(const FeedItem& item, std::function<void()> installNow) {
    const auto version = feedItemVersion(item.version, item.displayVersion);
    if (!version || cycle_.held != UpdateCycle::HeldAnswer::none) {
        return false;
    }
    cycle_.version = *version;
    cycle_.status = UpdateStatus::readyToInstall(*version);
    cycle_.held = UpdateCycle::HeldAnswer::installOnQuit;
    heldTrigger_ = std::move(installNow);
    log_->info(controllerLog, fmt::format("Update {} ({}) is ready to install", item.displayVersion, item.version));
    settle();
    return true;
}

void UpdaterController::willRelaunch() {
    log_->info(controllerLog, "The updater relaunches the app");
    isRelaunchAnnounced_ = true;
    if (relaunchHandler_) {
        relaunchHandler_(true);
    }
}

void UpdaterController::didAbort(const EngineError& error) {
    relaunchRule();
    // Finding no update also ends a session with an error, but is no failure; `notFound()` sets
    // the status for that.
    if (error.domain == engineErrors::domain && error.code == engineErrors::noUpdateFound) {
        return;
    }
    // `updateFailed()` has already logged this failure and set its kind; going on would only log
    // it again.
    if (cycle_.status.kind() == UpdateStatus::Kind::failed) {
        return;
    }
    // Only an installation under way turns into a failure here. An abort in any other state is
    // logged and leaves the status as it was, so a background check that stops does not alarm
    // anyone.
    if (cycle_.status.kind() == UpdateStatus::Kind::installing) {
        log_->error(controllerLog, "Installing the update failed (" + describe(error) + ")");
        cycle_.status = UpdateStatus::failed(UpdateStatus::Failure::install);
        cycle_.held = UpdateCycle::HeldAnswer::none;
        cycle_.relaunchRequested = false;
    } else {
        log_->info(controllerLog, "A background update check stopped (" + describe(error) + ")");
    }
    settle();
}

void UpdaterController::checkStarted() {
    // With an answer held, the status keeps showing the update that waits for it; checking would
    // hide it.
    if (cycle_.held == UpdateCycle::HeldAnswer::none) {
        cycle_.status = UpdateStatus::checking();
    }
    settle();
}

void UpdaterController::updateFound(const FeedItem& item, ItemStage stage, UpdateUserDriver::Reply reply) {
    const auto version = feedItemVersion(item.version, item.displayVersion);
    // The cycle decides whether the offer is worth holding and records that in its own state; an
    // item without a version is passed on as none.
    const auto answer = cycle_.updateFound(version, stageOf(stage), item.isInformationOnly);
    if (answer == UpdateCycle::ChoiceAnswer::hold) {
        heldChoice_ = std::move(reply);
        log_->info(controllerLog, fmt::format("Update {} ({}) is available", item.displayVersion, item.version));
    } else {
        heldChoice_ = nullptr;
        log_->info(controllerLog,
                   fmt::format("Update {} ({}) offers nothing to install", item.displayVersion, item.version));
        // The engine waits for an answer to each offer, so one that is not held is dismissed at
        // once.
        reply(UserChoice::dismiss);
    }
    settle();
}

void UpdaterController::updateFailed(const EngineError& error) {
    log_->error(controllerLog, "Update failed (" + describe(error) + ")");
    cycle_.status = UpdateStatus::failed(failureOf(error));
    cycle_.held = UpdateCycle::HeldAnswer::none;
    cycle_.relaunchRequested = false;
    // Runs after the cycle is reset, so a relaunch handler that looks at `cycle()` already sees
    // the failure.
    relaunchRule();
    settle();
}

void UpdaterController::downloadStarted() {
    log_->info(controllerLog, "Downloading the update");
    // A download under way means the offer has been answered; `settle()` then lets go of any reply
    // still stored.
    cycle_.held = UpdateCycle::HeldAnswer::none;
    if (cycle_.version) {
        cycle_.status = UpdateStatus::downloading(*cycle_.version);
    }
    settle();
}

void UpdaterController::expectedDownloadLength(std::uint64_t bytes) {
    log_->debug(controllerLog, fmt::format("The update download is {} bytes", bytes));
}

void UpdaterController::extractionStarted() {
    if (cycle_.version) {
        // Without a requested relaunch, unpacking still counts as downloading, since the person
        // has yet to agree to the install.
        cycle_.status = cycle_.relaunchRequested ? UpdateStatus::installing(*cycle_.version)
                                                 : UpdateStatus::downloading(*cycle_.version);
    }
    settle();
}

void UpdaterController::readyToRelaunch(UpdateUserDriver::Reply reply) {
    // With no version there is nothing to show as ready, so the reply is not kept waiting.
    if (!cycle_.version) {
        reply(UserChoice::dismiss);
    } else if (cycle_.relaunchRequested) {
        cycle_.status = UpdateStatus::installing(*cycle_.version);
        cycle_.held = UpdateCycle::HeldAnswer::none;
        reply(UserChoice::install);
    } else {
        cycle_.status = UpdateStatus::readyToInstall(*cycle_.version);
        cycle_.held = UpdateCycle::HeldAnswer::relaunchChoice;
        heldChoice_ = std::move(reply);
        log_->info(controllerLog, "The update is ready to install");
    }
    settle();
}

void UpdaterController::installationStarted(bool applicationTerminated, UpdateUserDriver::Trigger retry) {
    if (cycle_.version) {
        cycle_.status = UpdateStatus::installing(*cycle_.version);
    }
    if (applicationTerminated) {
        cycle_.held = UpdateCycle::HeldAnswer::none;
        heldTrigger_ = nullptr;
    } else {
        // The program is still running, so the engine's retry is kept and `installUpdate()` can
        // ask it to quit again.
        cycle_.held = UpdateCycle::HeldAnswer::retryTermination;
        heldTrigger_ = std::move(retry);
    }
    settle();
}

void UpdaterController::installationDismissed() {
    cycle_.relaunchRequested = false;
    // An update waiting for the quit outlives the session that brought it: its trigger and ready
    // status stay. Otherwise the held answer goes, and an offered version or a running check falls
    // back to notChecked, from which a new check may start.
    if (cycle_.held != UpdateCycle::HeldAnswer::installOnQuit) {
        cycle_.held = UpdateCycle::HeldAnswer::none;
        if (cycle_.status.offeredVersion() || cycle_.status.kind() == UpdateStatus::Kind::checking) {
            cycle_.status = UpdateStatus::notChecked();
        }
    }
    relaunchRule();
    settle();
}

} // namespace ov::updates
