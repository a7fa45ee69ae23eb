#include "application/devices/DisplayMicrophoneHub.h"

#include "application/devices/DeliverEach.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/system/PermissionPorts.h"

#include <system_error>
#include <utility>

namespace ov {

namespace {

DisplayMicrophoneAvailability availabilityOf(MicrophonePermission permission) {
    switch (permission) {
    case MicrophonePermission::notDetermined:
        return DisplayMicrophoneAvailability::notDetermined;
    case MicrophonePermission::denied:
        return DisplayMicrophoneAvailability::denied;
    case MicrophonePermission::granted:
        return DisplayMicrophoneAvailability::ready;
    }
    return DisplayMicrophoneAvailability::notDetermined;
}

std::string describe(const MicrophoneSourceFailure& failure) {
    if (failure.which == MicrophoneSourceFailure::Case::noInputDevice) {
        return "noInputDevice";
    }
    return "captureFailed(" + std::to_string(failure.status) + ")";
}

bool turnsOffMicrophone(const DeviceConsents& consents) { return consents.isTurnedOff(ConsentFeature::microphone); }

} // namespace

/// Forgets a held connection when it closes before the permission came.
class DisplayMicrophoneHub::HeldListener final : public MicrophoneSenderOutput {
public:
    explicit HeldListener(std::weak_ptr<DisplayMicrophoneHub> hub) : hub_(std::move(hub)) {}

    void microphoneSenderDidClose(MicrophoneSender& sender, const ConnectionClosureCause&) override {
        if (auto hub = hub_.lock()) {
            hub->Actor::post([hub, identity = &sender] { hub->forgetHeld(identity); });
        }
    }

private:
    std::weak_ptr<DisplayMicrophoneHub> hub_;
};

std::shared_ptr<DisplayMicrophoneHub> DisplayMicrophoneHub::make(const asio::any_io_executor& executor,
                                                                 std::shared_ptr<MicrophonePermissionService> permission,
                                                                 MicrophonePipeline::Maker makePipeline,
                                                                 std::shared_ptr<ClockService> clock,
                                                                 DeviceAnalytics analytics, std::shared_ptr<LogSink> log) {
    return std::shared_ptr<DisplayMicrophoneHub>(new DisplayMicrophoneHub(
        executor, std::move(permission), std::move(makePipeline), std::move(clock), std::move(analytics), std::move(log)));
}

DisplayMicrophoneHub::DisplayMicrophoneHub(const asio::any_io_executor& executor,
                                           std::shared_ptr<MicrophonePermissionService> permission,
                                           MicrophonePipeline::Maker makePipeline, std::shared_ptr<ClockService> clock,
                                           DeviceAnalytics analytics, std::shared_ptr<LogSink> log)
    : Actor(executor), permission_(std::move(permission)), makePipeline_(std::move(makePipeline)),
      clock_(std::move(clock)), analytics_(std::move(analytics)), log_(std::move(log)),
      availability_(Broadcast<DisplayMicrophoneAvailability>::withLatest(availabilityOf(permission_->microphone()),
                                                                         StreamBuffering::bufferingNewest(1))),
      prompt_([this] { return !heldComputers_.empty(); }),
      captureAvailability_(availabilityOf(permission_->microphone())) {}

DisplayMicrophoneAvailability DisplayMicrophoneHub::availability() const { return *availability_.latest(); }

AsyncQueue<DisplayMicrophoneAvailability> DisplayMicrophoneHub::availabilityUpdates() {
    return availability_.makeStream();
}

PermissionPromptState DisplayMicrophoneHub::prompt() const { return prompt_.state(); }

AsyncQueue<PermissionPromptState> DisplayMicrophoneHub::promptUpdates() { return prompt_.updates(); }

void DisplayMicrophoneHub::start(std::shared_ptr<DeviceConsentState> consent) {
    Actor::post([self = shared_from_this(), consent = std::move(consent)]() mutable {
        if (!consent || self->consentWatch_ || self->isStopped_) {
            return;
        }
        self->consent_ = std::move(consent);
        self->prompt_.followConsent();
        self->isTurnedOff_ = turnsOffMicrophone(self->consent_->consents());
        self->publishAvailability();
        self->consentWatch_ = self->spawn(deliverEach(self->weak_from_this(), self->consent_->consentUpdates(),
                                                      [](DisplayMicrophoneHub& hub, const DeviceConsents& consents) {
                                                          return hub.consentChanged(turnsOffMicrophone(consents));
                                                      }));
    });
}

void DisplayMicrophoneHub::listen(std::shared_ptr<MicrophoneSender> sender, InstallationID computer, bool away) {
    Actor::post([self = shared_from_this(), sender = std::move(sender), computer, away] {
        if (self->isStopped_) {
            sender->close();
            return;
        }
        const MicrophoneSender* identity = sender.get();
        self->held_.insert_or_assign(identity, sender);
        self->heldComputers_.insert_or_assign(identity, computer);
        if (away) {
            self->heldAway_.insert(identity);
        }
        sender->attach(std::make_shared<HeldListener>(self->weak_from_this()));
        self->prompt_.publish();
        // Whatever the permission: an undetermined one starts the prompt, a granted one hands over.
        static_cast<void>(self->spawn([self]() -> asio::awaitable<void> { co_await self->askOnStrand(std::nullopt); })
                              .release());
    });
}

void DisplayMicrophoneHub::setAway(std::shared_ptr<MicrophoneSender> sender, bool away) {
    Actor::post([self = shared_from_this(), sender = std::move(sender), away] {
        const MicrophoneSender* identity = sender.get();
        if (self->held_.contains(identity)) {
            if (away) {
                self->heldAway_.insert(identity);
            } else {
                self->heldAway_.erase(identity);
            }
        } else if (self->pipeline_) {
            self->pipeline_->setAway(sender, away);
        }
    });
}

MicrophonePermission DisplayMicrophoneHub::currentPermission() const { return permission_->microphone(); }

asio::awaitable<void> DisplayMicrophoneHub::ask(std::optional<InstallationID> computer) {
    return onStrand([self = shared_from_this(), computer]() -> asio::awaitable<void> { co_await self->askOnStrand(computer); });
}

void DisplayMicrophoneHub::withdraw(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        self->prompt_.withdraw(computer);
    });
}

void DisplayMicrophoneHub::stop() {
    Actor::post([self = shared_from_this()] {
        self->isStopped_ = true;
        self->consentWatch_ = Task<void>();
        self->retryDue_ = Task<void>();
        self->recheckDue_ = Task<void>();
        if (self->pipeline_) {
            self->pipeline_->close();
            self->pipeline_.reset();
        }
        self->reports_ = Task<void>();
        auto held = std::exchange(self->held_, {});
        self->heldComputers_.clear();
        self->heldAway_.clear();
        for (auto& [identity, sender] : held) {
            sender->close();
        }
        self->prompt_.stop();
    });
}

asio::awaitable<std::vector<DisplayMicrophoneStatistics>> DisplayMicrophoneHub::closeSoundStatisticsWindows() {
    return onStrand([self = shared_from_this()] {
        std::vector<DisplayMicrophoneStatistics> lines;
        if (self->pipeline_) {
            const auto statistics = self->pipeline_->closeStatisticsWindow();
            if (statistics.listeners > 0 || statistics.packets > 0) {
                lines.push_back(statistics);
            }
        }
        return lines;
    });
}

asio::awaitable<void> DisplayMicrophoneHub::askOnStrand(std::optional<InstallationID> computer) {
    if (isStopped_ || isTurnedOff_) {
        co_return;
    }
    const auto answer = co_await prompt_.ask(
        computer, permission_->microphone(), [this] { return permission_->requestMicrophone(); }, *log_,
        LogCategory::sound, "microphone");
    if (!answer || isStopped_) {
        co_return;
    }
    reportPromptAnswer<MicrophonePermissionOutcome>(*answer, analytics_, &AnalyticsEvent::microphonePermission);
    decided(answer->permission);
}

void DisplayMicrophoneHub::publishAvailability() {
    availability_.publishIfChanged(isTurnedOff_ ? DisplayMicrophoneAvailability::turnedOff : captureAvailability_);
}

void DisplayMicrophoneHub::decided(MicrophonePermission permission) {
    if (isTurnedOff_) {
        return;
    }
    if (permission == MicrophonePermission::granted) {
        recheckDue_ = Task<void>();
        recheck_ = CaptureRetry();
        if (captureAvailability_ == DisplayMicrophoneAvailability::notDetermined ||
            captureAvailability_ == DisplayMicrophoneAvailability::denied) {
            captureAvailability_ = DisplayMicrophoneAvailability::ready;
            publishAvailability();
        }
        if (!held_.empty()) {
            auto& pipeline = runningPipeline();
            for (auto& [identity, sender] : held_) {
                pipeline.add(sender, heldAway_.contains(identity));
            }
            held_.clear();
            heldComputers_.clear();
            heldAway_.clear();
        }
        return;
    }
    const auto target = permission == MicrophonePermission::denied ? DisplayMicrophoneAvailability::denied
                                                                   : DisplayMicrophoneAvailability::notDetermined;
    if (captureAvailability_ != target) {
        log_->info(LogCategory::sound, "the microphone is not allowed; " + std::to_string(held_.size()) +
                                           " Computers hear nothing");
        captureAvailability_ = target;
        publishAvailability();
    }
    scheduleRecheck();
}

void DisplayMicrophoneHub::pipelineReported(const MicrophonePipelineEvent& event) {
    if (isStopped_) {
        return;
    }
    switch (event.kind) {
    case MicrophonePipelineEvent::Kind::captureStarted:
        retry_ = CaptureRetry();
        retryDue_ = Task<void>();
        captureAvailability_ = DisplayMicrophoneAvailability::ready;
        publishAvailability();
        return;
    case MicrophonePipelineEvent::Kind::captureFailed:
        if (!event.captureFailure || event.captureFailure->which == MicrophoneSourceFailure::Case::noInputDevice) {
            log_->warning(LogCategory::sound, "this computer has no microphone to capture");
            captureAvailability_ = DisplayMicrophoneAvailability::noInput;
        } else {
            log_->error(LogCategory::sound, "the microphone could not be captured: " + describe(*event.captureFailure));
            captureAvailability_ = DisplayMicrophoneAvailability::failed;
        }
        publishAvailability();
        scheduleRetry();
        return;
    case MicrophonePipelineEvent::Kind::encoderFailed:
        log_->error(LogCategory::sound, "the microphone could not be encoded: " + event.encoderFailure);
        captureAvailability_ = DisplayMicrophoneAvailability::failed;
        publishAvailability();
        scheduleRetry();
        return;
    case MicrophonePipelineEvent::Kind::sendRefused:
        log_->warning(LogCategory::sound, "a microphone packet was refused as malformed");
        return;
    }
}

void DisplayMicrophoneHub::scheduleRecheck() {
    recheckDue_ = Task<void>();
    if (held_.empty()) {
        recheck_ = CaptureRetry();
        return;
    }
    const auto delay = recheck_.failed();
    recheckDue_ = clock_->task(strand(), delay, [weak = weak_from_this()]() -> asio::awaitable<void> {
        if (auto hub = weak.lock(); hub && !hub->isStopped_ && !hub->prompt_.isAsking()) {
            hub->decided(hub->permission_->microphone());
        }
        co_return;
    });
}

asio::awaitable<void> DisplayMicrophoneHub::consentChanged(bool turnedOff) {
    return onStrand([self = shared_from_this(), turnedOff]() -> asio::awaitable<void> {
        if (turnedOff == self->isTurnedOff_ || self->isStopped_) {
            co_return;
        }
        self->isTurnedOff_ = turnedOff;
        self->log_->info(LogCategory::sound,
                         std::string("the microphone is turned ") + (turnedOff ? "off" : "on") + " on this device");
        self->publishAvailability();
        if (turnedOff) {
            self->retryDue_ = Task<void>();
            self->recheckDue_ = Task<void>();
            self->retry_ = CaptureRetry();
            self->recheck_ = CaptureRetry();
            if (self->pipeline_) {
                self->pipeline_->close();
                self->pipeline_.reset();
            }
        } else if (!self->held_.empty()) {
            co_await self->askOnStrand(std::nullopt);
        }
    });
}

void DisplayMicrophoneHub::scheduleRetry() {
    const auto delay = retry_.failed();
    retryDue_ = clock_->task(strand(), delay, [weak = weak_from_this()]() -> asio::awaitable<void> {
        auto hub = weak.lock();
        if (!hub) {
            co_return;
        }
        if (!hub->isStopped_ && hub->pipeline_ && hub->pipeline_->awaitsCapture()) {
            hub->log_->info(LogCategory::sound, "trying the microphone again");
            hub->pipeline_->restartCapture();
        } else {
            hub->retry_ = CaptureRetry();
        }
    });
}

MicrophonePipeline& DisplayMicrophoneHub::runningPipeline() {
    if (!pipeline_) {
        auto [pipeline, reports] = makeReporting<MicrophonePipelineEvent>(
            weak_from_this(), makePipeline_,
            [](DisplayMicrophoneHub& hub, const MicrophonePipelineEvent& event) { hub.pipelineReported(event); });
        pipeline_ = std::move(pipeline);
        reports_ = spawn(std::move(reports));
    }
    return *pipeline_;
}

void DisplayMicrophoneHub::forgetHeld(const MicrophoneSender* sender) {
    held_.erase(sender);
    heldComputers_.erase(sender);
    heldAway_.erase(sender);
    prompt_.publish();
}

} // namespace ov
