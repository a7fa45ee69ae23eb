/*
 * Gathers the camera connections of several computers and serves them from one capture pipeline
 * once permission, consent, pause state and a requested format permit it. Calls that change state
 * post their work to the actor's strand, so the maps and flags need no lock. Changes of source,
 * consent and held connections lead to proceed, which reads the permission again, publishes
 * availability and then asks, waits or serves. A connection starts in held_ and moves to
 * streaming_ in serveHeld; from then on the pipeline's events, handled in pipelineReported, decide
 * about retries, trouble and removal.
 */
#include "application/devices/DisplayCameraHub.h"

#include "application/devices/DeliverEach.h"

#include "core/camera/CameraFormats.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/system/PermissionPorts.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ov {

namespace {

std::string rasterText(PixelSize raster) { return std::to_string(raster.width) + "x" + std::to_string(raster.height); }

std::string describe(const CameraSourceFailure& failure) {
    switch (failure.which) {
    case CameraSourceFailure::Case::captureFailed:
        return "captureFailed(" + std::to_string(failure.code) + ")";
    case CameraSourceFailure::Case::noCamera:
        return "noCamera";
    case CameraSourceFailure::Case::notAuthorized:
        return "notAuthorized";
    }
    // Reached only by a value outside the enumerators above; it keeps the function returning a
    // string on that path too.
    return "noCamera";
}

// The sides are capped separately, so the aspect ratio may change: 1920x1080 under a limit of
// 1280x1280 becomes 1280x1080. Without a limit the raster comes back as it was.
PixelSize cappedBy(PixelSize raster, const std::optional<PixelSize>& limit) {
    if (limit) {
        raster.width = std::min(raster.width, limit->width);
        raster.height = std::min(raster.height, limit->height);
    }
    return raster;
}

bool turnsOffCamera(const DeviceConsents& consents) { return consents.isTurnedOff(ConsentFeature::camera); }

} // namespace

/// Forgets a held connection when it closes before it was served.
class DisplayCameraHub::HeldListener final : public CameraSenderOutput {
public:
    // Held weakly, so a connection waiting in the hub does not keep the hub itself alive through
    // its listener.
    explicit HeldListener(std::weak_ptr<DisplayCameraHub> hub) : hub_(std::move(hub)) {}
    void cameraSenderDidComplete(CameraSender&, const FrameSendCompletion&) override {}
    void cameraSenderDidClose(CameraSender& sender, const ConnectionClosureCause&) override {
        if (auto hub = hub_.lock()) {
            // The removal is posted rather than done here, so a close made while held_ is being
            // worked on cannot change the map under that code. The address serves purely as a map
            // key and is not dereferenced later. If the connection has already left held_, the
            // erase finds nothing.
            hub->Actor::post([hub, identity = &sender] { hub->released(identity); });
        }
    }

private:
    std::weak_ptr<DisplayCameraHub> hub_;
};

// The constructor is private, which rules out std::make_shared here. The hub must be owned by a
// shared_ptr from the beginning because its public calls use shared_from_this.
std::shared_ptr<DisplayCameraHub> DisplayCameraHub::make(const asio::any_io_executor& executor,
                                                         std::shared_ptr<CameraSource> source,
                                                         std::shared_ptr<CameraPermissionService> permission,
                                                         std::optional<PixelSize> largestRaster,
                                                         CameraPipeline::Maker makePipeline,
                                                         std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                         std::shared_ptr<LogSink> log) {
    return std::shared_ptr<DisplayCameraHub>(new DisplayCameraHub(executor, std::move(source), std::move(permission),
                                                                  largestRaster, std::move(makePipeline),
                                                                  std::move(clock), std::move(analytics), std::move(log)));
}

// permissionNow_ is initialised by reading the member permission_, so permission_ must stay
// declared before it and must not be null. The prompt's predicate reads held_ through this when it
// is called, not during construction.
DisplayCameraHub::DisplayCameraHub(const asio::any_io_executor& executor, std::shared_ptr<CameraSource> source,
                                   std::shared_ptr<CameraPermissionService> permission,
                                   std::optional<PixelSize> largestRaster, CameraPipeline::Maker makePipeline,
                                   std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                   std::shared_ptr<LogSink> log)
    : Actor(executor), source_(std::move(source)), permission_(std::move(permission)), largestRaster_(largestRaster),
      makePipeline_(std::move(makePipeline)), clock_(std::move(clock)), analytics_(std::move(analytics)),
      log_(std::move(log)),
      availability_(Broadcast<std::optional<DisplayCameraAvailability>>::withLatest(std::nullopt,
                                                                                    StreamBuffering::bufferingNewest(1))),
      prompt_([this] { return !held_.empty(); }),
      permissionNow_(permission_->camera()) {}

// Dereferencing without a check is possible because the broadcast was created with a latest value.
// That value is itself an empty optional until the camera's state has been published.
std::optional<DisplayCameraAvailability> DisplayCameraHub::availability() const { return *availability_.latest(); }

AsyncQueue<std::optional<DisplayCameraAvailability>> DisplayCameraHub::availabilityUpdates() {
    return availability_.makeStream();
}

PermissionPromptState DisplayCameraHub::prompt() const { return prompt_.state(); }

AsyncQueue<PermissionPromptState> DisplayCameraHub::promptUpdates() { return prompt_.updates(); }

void DisplayCameraHub::followCamera() {
    Actor::post([self = shared_from_this()] { self->followSource(); });
}

// May be called repeatedly: followCamera and start both come here, and a watch that exists, or a
// stopped hub, makes the call do nothing. Without that check the source would be followed twice.
void DisplayCameraHub::followSource() {
    if (sourceWatch_ || isStopped_) {
        return;
    }
    sourceWatch_ =
        spawn(deliverEach(weak_from_this(), source_->stateUpdates(),
                          [](DisplayCameraHub& hub, const CameraSourceState& state) { hub.sourceChanged(state); }));
}

void DisplayCameraHub::start(std::shared_ptr<DeviceConsentState> consent) {
    Actor::post([self = shared_from_this(), consent = std::move(consent)]() mutable {
        // Comes before the consent check so that a call with a null consent still follows the
        // camera. Later calls with another consent change nothing, since the first one given is
        // kept.
        self->followSource();
        if (!consent || self->consent_ || self->isStopped_) {
            return;
        }
        self->consent_ = std::move(consent);
        self->prompt_.followConsent();
        const bool turnedOff = turnsOffCamera(self->consent_->consents());
        // A camera followed since the program started has published a state the consent may change.
        if (self->sourceState_) {
            self->consentChanged(turnedOff);
        } else {
            // No state has been published yet, so the flag can be set quietly. The first source
            // state then reaches proceed, which already sees the right value.
            self->isTurnedOff_ = turnedOff;
        }
        self->consentWatch_ = self->spawn(deliverEach(self->weak_from_this(), self->consent_->consentUpdates(),
                                                      [](DisplayCameraHub& hub, const DeviceConsents& consents) {
                                                          hub.consentChanged(turnsOffCamera(consents));
                                                      }));
    });
}

void DisplayCameraHub::listen(std::shared_ptr<CameraSender> sender, InstallationID computer,
                              std::shared_ptr<LogSink> log) {
    Actor::post([self = shared_from_this(), sender = std::move(sender), computer, log = std::move(log)]() mutable {
        // A machine found to be unsupported turns new connections away at once instead of holding
        // them for a pipeline that will not be started.
        if (self->isStopped_ || self->trouble_ == Trouble::unsupported) {
            sender->close();
            return;
        }
        // A computer has at most one held connection: the newest.
        std::vector<std::shared_ptr<CameraSender>> older;
        std::erase_if(self->held_, [&](const auto& entry) {
            if (entry.second.computer != computer) {
                return false;
            }
            older.push_back(entry.second.sender);
            return true;
        });
        // The stale connections are closed after they have left held_. Their senders are kept by
        // the local vector until then, since erasing the map entry gives up the hub's own
        // reference.
        for (const auto& stale : older) {
            stale->close();
        }
        // The entry's log is made non-null here by falling back to the hub's, which lets
        // pipelineReported use it later without a check.
        self->held_.insert_or_assign(sender.get(), Held{computer, sender, log ? std::move(log) : self->log_});
        sender->attach(std::make_shared<HeldListener>(self->weak_from_this()), self->strand());
        // The prompt's predicate depends on held_ being non-empty, so it is published again after
        // the map has changed. The call of proceed that follows may ask the user, because a new
        // connection is a reason to ask.
        self->prompt_.publish();
        self->proceed(true);
    });
}

// Asks the permission service directly instead of returning permissionNow_, which belongs to the
// strand and may be older than the present setting.
CameraPermission DisplayCameraHub::currentPermission() const { return permission_->camera(); }

asio::awaitable<void> DisplayCameraHub::ask(std::optional<InstallationID> computer) {
    return onStrand([self = shared_from_this(), computer]() -> asio::awaitable<void> { co_await self->askOnStrand(computer); });
}

void DisplayCameraHub::request(CameraFormat format, InstallationID computer) {
    Actor::post([self = shared_from_this(), format, computer] {
        // The request is stored whether or not its computer has a connection yet, so request and
        // listen may come in either order. If it comes first, the proceed call in listen finds it;
        // if it comes second, the held connection is served from here.
        self->requests_.insert_or_assign(computer, CameraFormatLadder::raster(format.raster));
        const bool isHeld = std::any_of(self->held_.begin(), self->held_.end(),
                                        [&](const auto& entry) { return entry.second.computer == computer; });
        if (isHeld) {
            self->proceed(false);
        } else {
            self->followRequests();
        }
    });
}

void DisplayCameraHub::requestPicture(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        if (self->pipeline_) {
            self->pipeline_->requestPicture(computer);
        }
    });
}

// Concerns the prompt alone: the computer's connection and its stored format request stay as they
// are.
void DisplayCameraHub::withdraw(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        self->prompt_.withdraw(computer);
    });
}

void DisplayCameraHub::setAway(bool away) {
    Actor::post([self = shared_from_this(), away] {
        if (self->isStopped_ || self->isAway_ == away) {
            return;
        }
        // The pause has two independent causes, so the combined state is taken before the flag
        // changes. followPause then acts only when the combination itself has changed.
        const bool wasPaused = self->isPaused();
        self->isAway_ = away;
        self->followPause(wasPaused);
    });
}

void DisplayCameraHub::limit(CameraPathLimit limit) {
    Actor::post([self = shared_from_this(), limit] {
        if (self->isStopped_ || self->pathLimit_ == limit) {
            return;
        }
        const bool wasPaused = self->isPaused();
        self->pathLimit_ = limit;
        // The rate is set before followPause, so a capture that resumes already runs under the new
        // limit. A pause leaves the pipeline's rate alone, and a limit that is neither paused nor
        // a rate removes it.
        if (limit.kind != CameraPathLimit::Kind::paused && self->pipeline_) {
            self->pipeline_->limitRate(limit.kind == CameraPathLimit::Kind::rate ? std::optional(limit.rate) : std::nullopt);
        }
        self->followPause(wasPaused);
    });
}

asio::awaitable<bool> DisplayCameraHub::hasListener() {
    return onStrand([self = shared_from_this()] { return !self->held_.empty() || !self->streaming_.empty(); });
}

void DisplayCameraHub::stop() {
    Actor::post([self = shared_from_this()] {
        // Set first, so that work already queued on the strand finds the hub stopped and returns
        // at its own check.
        self->isStopped_ = true;
        self->sourceWatch_ = Task<void>();
        self->consentWatch_ = Task<void>();
        self->retryDue_ = Task<void>();
        self->recheckDue_ = Task<void>();
        if (self->pipeline_) {
            self->pipeline_->close();
            self->pipeline_.reset();
        }
        self->pipelineWatch_ = Task<void>();
        auto held = std::exchange(self->held_, {});
        for (auto& [identity, entry] : held) {
            entry.sender->close();
        }
        self->streaming_.clear();
        self->prompt_.stop();
    });
}

// The result has at most one entry, because all listeners share one pipeline. The pipeline's
// window is closed even when its figures are empty and are left out of the result.
asio::awaitable<std::vector<DisplayCameraStatistics>> DisplayCameraHub::closeSoundStatisticsWindows() {
    return onStrand([self = shared_from_this()] {
        std::vector<DisplayCameraStatistics> lines;
        if (self->pipeline_) {
            const auto statistics = self->pipeline_->closeStatisticsWindow();
            if (statistics.listeners > 0 || statistics.captured > 0) {
                lines.push_back(statistics);
            }
        }
        return lines;
    });
}

// The hub may be stopped while the answer is awaited, so isStopped_ is checked again afterwards.
// An empty answer ends the call without a report. The final proceed passes false, so the answer
// just received cannot lead straight to another question.
asio::awaitable<void> DisplayCameraHub::askOnStrand(std::optional<InstallationID> computer) {
    if (isStopped_ || isTurnedOff_) {
        co_return;
    }
    const auto answer = co_await prompt_.ask(
        computer, permission_->camera(), [this] { return permission_->requestCamera(); }, *log_, LogCategory::capture,
        "camera");
    if (!answer || isStopped_) {
        co_return;
    }
    reportPromptAnswer<CameraPermissionOutcome>(*answer, analytics_, &AnalyticsEvent::cameraPermission);
    proceed(false);
}

void DisplayCameraHub::released(const CameraSender* sender) {
    held_.erase(sender);
    prompt_.publish();
}

void DisplayCameraHub::sourceChanged(const CameraSourceState& state) {
    if (isStopped_ || sourceState_ == state) {
        return;
    }
    sourceState_ = state;
    if (!state.available) {
        log_->info(LogCategory::capture, permission_->camera() == CameraPermission::denied
                                             ? "the camera is not allowed: no camera may be opened by this account"
                                             : "the camera is absent");
    } else {
        log_->info(LogCategory::capture, "the camera is available up to " + rasterText(state.available->largest.raster) +
                                             (state.available->isSuspended ? ", suspended" : ""));
    }
    proceed(false);
}

// Turning the camera off ends the running capture and forgets the streaming computers, but held
// connections stay and can be served when it is turned on again. Failed or refused trouble is
// dropped with the capture. Unsupported trouble stays, because a missing hardware encoder does not
// depend on consent.
void DisplayCameraHub::consentChanged(bool turnedOff) {
    if (turnedOff == isTurnedOff_ || isStopped_) {
        return;
    }
    isTurnedOff_ = turnedOff;
    log_->info(LogCategory::capture, std::string("the camera is turned ") + (turnedOff ? "off" : "on") + " on this device");
    if (turnedOff) {
        endCapture();
        if (trouble_ != Trouble::unsupported) {
            trouble_.reset();
        }
    }
    proceed(true);
}

// The argument matters only while the permission is undetermined: true lets a held connection open
// the prompt, as listen and consentChanged do. Timers and source changes pass false and so do not
// ask the user by themselves. Availability is published before the early return, so that being
// turned off or paused is still shown.
void DisplayCameraHub::proceed(bool asking) {
    permissionNow_ = permission_->camera();
    publishAvailability();
    if (isTurnedOff_ || isPaused()) {
        return;
    }
    switch (permissionNow_) {
    case CameraPermission::notDetermined:
        if (asking && !held_.empty()) {
            static_cast<void>(spawn([self = shared_from_this()]() -> asio::awaitable<void> {
                                  co_await self->askOnStrand(std::nullopt);
                              }).release());
        }
        return;
    case CameraPermission::denied:
        if (!held_.empty()) {
            log_->info(LogCategory::capture,
                       "the camera is not allowed; " + std::to_string(held_.size()) + " Computers see nothing");
        }
        scheduleRecheck();
        return;
    case CameraPermission::granted:
        // With the permission granted, the pending recheck is dropped and its delays start over.
        // The order below matters: serveHeld records the new raster in raster_, so followRequests
        // normally finds nothing left to change.
        recheckDue_ = Task<void>();
        recheck_ = CaptureRetry();
        restartIfAwaiting();
        serveHeld();
        followRequests();
        return;
    }
}

// The order of the cases is their priority. With the camera turned off and the permission denied,
// the result is turnedOff; with a failed capture and an undetermined permission, it is
// notDetermined. A refusal at capture start shows as denied even where the permission service
// reports granted.
void DisplayCameraHub::publishAvailability() {
    using Kind = DisplayCameraAvailability::Kind;
    std::optional<DisplayCameraAvailability> value;
    if (!sourceState_) {
        value = std::nullopt;
    } else if (!sourceState_->available) {
        // Where the cameras are there but none may be opened by this account, the source finds
        // none it can read: that is a camera not allowed, whose cure the permission row shows.
        value = DisplayCameraAvailability::of(permissionNow_ == CameraPermission::denied ? Kind::denied : Kind::noCamera);
    } else if (isTurnedOff_) {
        value = DisplayCameraAvailability::of(Kind::turnedOff);
    } else if (trouble_ == Trouble::unsupported) {
        value = DisplayCameraAvailability::of(Kind::unsupported);
    } else if (permissionNow_ == CameraPermission::notDetermined) {
        value = DisplayCameraAvailability::of(Kind::notDetermined);
    } else if (permissionNow_ == CameraPermission::denied || trouble_ == Trouble::refused) {
        value = DisplayCameraAvailability::of(Kind::denied);
    } else if (trouble_ == Trouble::failed) {
        value = DisplayCameraAvailability::of(Kind::failed);
    } else if (sourceState_->available->isSuspended || isPaused()) {
        value = DisplayCameraAvailability::of(Kind::suspended);
    } else {
        const auto& largest = sourceState_->available->largest;
        value = DisplayCameraAvailability::ready(CameraFormat{cappedBy(largest.raster, largestRaster_), largest.frameRate});
    }
    availability_.publishIfChanged(value);
}

void DisplayCameraHub::serveHeld() {
    // Copies the entries so that the senders survive their removal from held_ and can still be
    // handed to the pipeline. Connections whose computer has not asked for a format stay held.
    std::vector<Held> ready;
    for (const auto& [identity, entry] : held_) {
        if (requests_.contains(entry.computer)) {
            ready.push_back(entry);
        }
    }
    if (ready.empty()) {
        return;
    }
    const auto raster = wantedRaster();
    if (!raster) {
        return;
    }
    for (const auto& entry : ready) {
        held_.erase(entry.sender.get());
        // Replaces an earlier connection of the same computer. When that older one closes, its
        // address no longer matches and pipelineReported ignores the report.
        streaming_.insert_or_assign(entry.computer, Streaming{entry.sender.get(), entry.log});
    }
    raster_ = raster;
    auto& pipeline = runningPipeline();
    for (const auto& entry : ready) {
        pipeline.add(entry.sender, entry.computer, *raster);
    }
}

void DisplayCameraHub::restartIfAwaiting() {
    // Clears the flag before restarting, so one failure leads to one restart here. Every proceed
    // with the permission granted comes through this check, so a restart can happen before the
    // retry delay has run out.
    if (awaitsRestart_ && pipeline_ && pipeline_->awaitsCapture() && permissionNow_ == CameraPermission::granted) {
        awaitsRestart_ = false;
        log_->info(LogCategory::capture, "trying the camera again");
        pipeline_->restartCapture();
    }
}

void DisplayCameraHub::followRequests() {
    if (!pipeline_ || isPaused() || streaming_.empty()) {
        return;
    }
    const auto raster = wantedRaster();
    // Skips requests that do not change the shared raster, such as a second computer asking for a
    // smaller picture than the one already captured.
    if (!raster || raster == raster_) {
        return;
    }
    // The permission is read again because it may have changed since the last proceed. raster_ is
    // still untouched at this point, so a change held back here is noticed again once the
    // permission is granted.
    permissionNow_ = permission_->camera();
    if (permissionNow_ != CameraPermission::granted) {
        proceed(false);
        return;
    }
    raster_ = raster;
    log_->info(LogCategory::capture, "the camera captures at " + rasterText(*raster) + " for " +
                                         std::to_string(streaming_.size()) + " Computers");
    pipeline_->capture(*raster);
}

std::optional<PixelSize> DisplayCameraHub::cap() const {
    if (!sourceState_ || !sourceState_->available) {
        return std::nullopt;
    }
    return cappedBy(sourceState_->available->largest.raster, largestRaster_);
}

// Counts computers with a connection, streaming or held, and ignores stored requests of the
// others. Held ones are included so that the raster already suits them when serveHeld adds them. A
// computer present in both maps is counted once.
std::optional<PixelSize> DisplayCameraHub::wantedRaster() const {
    std::vector<PixelSize> rasters;
    auto add = [&](InstallationID computer) {
        if (const auto found = requests_.find(computer); found != requests_.end()) {
            rasters.push_back(found->second);
        }
    };
    for (const auto& [computer, identity] : streaming_) {
        add(computer);
    }
    for (const auto& [identity, entry] : held_) {
        if (!streaming_.contains(entry.computer)) {
            add(entry.computer);
        }
    }
    return CameraFormatLadder::raster(rasters, cap());
}

void DisplayCameraHub::pipelineReported(const CameraPipelineEvent& event) {
    if (isStopped_) {
        return;
    }
    using Kind = CameraPipelineEvent::Kind;
    switch (event.kind) {
    case Kind::captureStarted:
        // A capture that runs ends the recovery: the growing delays start over, the pending retry
        // is dropped and the trouble is cleared from the published availability.
        awaitsRestart_ = false;
        retry_ = CaptureRetry();
        retryDue_ = Task<void>();
        trouble_.reset();
        publishAvailability();
        return;
    case Kind::captureFailed:
        if (event.captureFailure && event.captureFailure->which == CameraSourceFailure::Case::notAuthorized) {
            log_->warning(LogCategory::capture, "the system refused the camera when its capture started");
            failed(Trouble::refused);
        } else {
            log_->error(LogCategory::capture, "the camera could not be captured: " +
                                                  describe(event.captureFailure.value_or(CameraSourceFailure{})));
            failed(Trouble::failed);
        }
        return;
    case Kind::encoderFailed:
        if (event.encoderHasNoHardware) {
            log_->warning(LogCategory::capture,
                          "this computer has no hardware H.264 encoder for its camera; it is never tried again");
            becomeUnsupported();
        } else {
            log_->error(LogCategory::capture, "the camera could not be encoded: " + event.failure);
            failed(Trouble::failed);
        }
        return;
    case Kind::listenerClosed: {
        if (!event.computer) {
            return;
        }
        const auto found = streaming_.find(*event.computer);
        if (found == streaming_.end() || found->second.sender != event.connection) {
            return;  // an older connection of that computer
        }
        found->second.log->info(LogCategory::capture, "Computer " + event.computer->uuidString() +
                                                          " stopped streaming the camera: " + event.failure);
        streaming_.erase(found);
        if (!streaming_.empty()) {
            followRequests();
            return;
        }
        // The last listener has gone, so a remaining retry would serve nobody. Failed or refused
        // trouble is cleared as well, which lets the next computer find the camera offered again.
        // The pipeline itself is kept for reuse.
        raster_.reset();
        awaitsRestart_ = false;
        retry_ = CaptureRetry();
        retryDue_ = Task<void>();
        if (trouble_ == Trouble::failed || trouble_ == Trouble::refused) {
            trouble_.reset();
            publishAvailability();
        }
        return;
    }
    case Kind::sendRefused:
        log_->warning(LogCategory::capture, "a camera frame was refused as malformed");
        return;
    }
}

void DisplayCameraHub::failed(Trouble trouble) {
    trouble_ = trouble;
    awaitsRestart_ = true;
    publishAvailability();
    // Successive failures without a started capture lengthen the delay. When it ends, the retry
    // goes through proceed, which checks consent, pause and permission first. If nothing awaits a
    // capture by then, or the user is being asked, the delays start over instead.
    const auto delay = retry_.failed();
    retryDue_ = after(delay, [](DisplayCameraHub& hub) {
        if (!hub.isStopped_ && !hub.prompt_.isAsking() && hub.pipeline_ && hub.pipeline_->awaitsCapture()) {
            hub.proceed(false);
        } else {
            hub.retry_ = CaptureRetry();
        }
    });
}

void DisplayCameraHub::becomeUnsupported() {
    trouble_ = Trouble::unsupported;
    publishAvailability();
    endCapture();
    // The map is emptied before the connections are closed, and the prompt is published afterwards
    // because nobody is waiting for an answer any more.
    auto held = std::exchange(held_, {});
    for (auto& [identity, entry] : held) {
        entry.sender->close();
    }
    prompt_.publish();
}

// Leaves held_ and trouble_ to the callers, which treat them differently: consentChanged keeps the
// held connections, becomeUnsupported closes them.
void DisplayCameraHub::endCapture() {
    retryDue_ = Task<void>();
    recheckDue_ = Task<void>();
    retry_ = CaptureRetry();
    awaitsRestart_ = false;
    if (pipeline_) {
        pipeline_->close();
        pipeline_.reset();
    }
    pipelineWatch_ = Task<void>();
    streaming_.clear();
    raster_.reset();
}

void DisplayCameraHub::scheduleRecheck() {
    if (held_.empty() && streaming_.empty()) {
        recheckDue_ = Task<void>();
        recheck_ = CaptureRetry();
        return;
    }
    // A recheck that is already waiting is left to run. Restarting it on each call would push it
    // back and lengthen the delay although no time had passed.
    if (recheckDue_ && !recheckDue_.isFinished()) {
        return;
    }
    recheckDue_ = after(recheck_.failed(), [](DisplayCameraHub& hub) {
        // The action runs inside the task stored here, so the task is let go first. Otherwise
        // scheduleRecheck, reached through proceed, would see an unfinished task and arm no
        // further recheck.
        static_cast<void>(hub.recheckDue_.release());
        if (!hub.isStopped_ && !hub.prompt_.isAsking()) {
            hub.proceed(false);
        }
    });
}

Task<void> DisplayCameraHub::after(TimeSpan delay, std::function<void(DisplayCameraHub&)> action) {
    // The weak pointer means a waiting timer does not prolong the hub's life; if the hub has gone
    // by then, the action is skipped.
    return clock_->task(strand(), delay, [weak = weak_from_this(), action = std::move(action)]() -> asio::awaitable<void> {
        if (auto hub = weak.lock()) {
            action(*hub);
        }
        co_return;
    });
}

CameraPipeline& DisplayCameraHub::runningPipeline() {
    if (!pipeline_) {
        auto [pipeline, reports] = makeReporting<CameraPipelineEvent>(
            weak_from_this(), makePipeline_,
            [](DisplayCameraHub& hub, const CameraPipelineEvent& event) { hub.pipelineReported(event); });
        pipeline_ = std::move(pipeline);
        // limit reaches only a pipeline that exists, so a limit set earlier must be applied to a
        // new one here.
        pipeline_->limitRate(pathLimit_.kind == CameraPathLimit::Kind::rate ? std::optional(pathLimit_.rate) : std::nullopt);
        pipelineWatch_ = spawn(std::move(reports));
    }
    return *pipeline_;
}

void DisplayCameraHub::followPause(bool wasPaused) {
    const bool paused = isPaused();
    if (!paused && wasPaused) {
        log_->info(LogCategory::capture, "the camera resumes");
        // proceed comes first because it reads the permission that the next line tests, and it
        // serves connections that arrived during the pause. If the app returns to sight while the
        // path is still paused, the combined state has not changed and neither branch runs.
        proceed(false);
        if (permissionNow_ == CameraPermission::granted && !isTurnedOff_ && pipeline_) {
            pipeline_->restartCapture();
        }
    } else if (paused && !wasPaused) {
        log_->info(LogCategory::capture, std::string("the camera pauses ") +
                                             (isAway_ ? "while the app is out of sight" : "on a slow connection"));
        if (pipeline_) {
            pipeline_->pauseCapture();
        }
        publishAvailability();
    }
}

} // namespace ov
