#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "application/devices/DeviceConsents.h"
#include "application/devices/MicrophonePipeline.h"
#include "application/devices/DevicePermissionPrompt.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/recovery/EncoderFailureBudget.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

class ClockService;
class LogSink;
class MicrophonePermissionService;

/// Lends this machine's microphone to the computers that ask for it: holds each computer's
/// microphone connection until the system allows the microphone, then hands every held connection
/// to the one capture and encode pipeline all listeners share.
///
/// Promises: a connection reaches the pipeline only once the permission is granted; a missing
/// permission is read again after 1 s, 2 s, 5 s and then every 10 s while something is held; a
/// failed capture is retried after the same growing delays while the pipeline still wants to
/// capture; the pipeline's reports reach the hub in the order they were made; the published
/// availability is `turnedOff` while a consent source switches the microphone off.
class DisplayMicrophoneHub final : public Actor, public std::enable_shared_from_this<DisplayMicrophoneHub> {
public:
    static std::shared_ptr<DisplayMicrophoneHub> make(const asio::any_io_executor& executor,
                                                      std::shared_ptr<MicrophonePermissionService> permission,
                                                      MicrophonePipeline::Maker makePipeline,
                                                      std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                      std::shared_ptr<LogSink> log);

    DisplayMicrophoneAvailability availability() const;
    /// The availability now, then every change (a slow reader skips to the newest).
    AsyncQueue<DisplayMicrophoneAvailability> availabilityUpdates();
    PermissionPromptState prompt() const;
    AsyncQueue<PermissionPromptState> promptUpdates();

    void start(std::shared_ptr<DeviceConsentState> consent);
    void listen(std::shared_ptr<MicrophoneSender> sender, InstallationID computer, bool away);
    void setAway(std::shared_ptr<MicrophoneSender> sender, bool away);
    MicrophonePermission currentPermission() const;
    asio::awaitable<void> ask(std::optional<InstallationID> computer);
    void withdraw(InstallationID computer);
    void stop();
    /// The period's figures, none when nobody listened and nothing was sent.
    asio::awaitable<std::vector<DisplayMicrophoneStatistics>> closeSoundStatisticsWindows();

private:
    class HeldListener;

    DisplayMicrophoneHub(const asio::any_io_executor& executor, std::shared_ptr<MicrophonePermissionService> permission,
                         MicrophonePipeline::Maker makePipeline, std::shared_ptr<ClockService> clock,
                         DeviceAnalytics analytics, std::shared_ptr<LogSink> log);

    // On the strand.
    asio::awaitable<void> askOnStrand(std::optional<InstallationID> computer);
    void publishAvailability();
    void decided(MicrophonePermission permission);
    void pipelineReported(const MicrophonePipelineEvent& event);
    void scheduleRecheck();
    asio::awaitable<void> consentChanged(bool turnedOff);
    void scheduleRetry();
    MicrophonePipeline& runningPipeline();
    void forgetHeld(const MicrophoneSender* sender);

    const std::shared_ptr<MicrophonePermissionService> permission_;
    const MicrophonePipeline::Maker makePipeline_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;
    Broadcast<DisplayMicrophoneAvailability> availability_;
    DevicePermissionPrompt prompt_;

    std::unique_ptr<MicrophonePipeline> pipeline_;
    Task<void> reports_;
    std::unordered_map<const MicrophoneSender*, std::shared_ptr<MicrophoneSender>> held_;
    std::unordered_map<const MicrophoneSender*, InstallationID> heldComputers_;
    std::unordered_set<const MicrophoneSender*> heldAway_;
    bool isStopped_ = false;
    CaptureRetry retry_;
    Task<void> retryDue_;
    CaptureRetry recheck_;
    Task<void> recheckDue_;
    DisplayMicrophoneAvailability captureAvailability_;
    std::shared_ptr<DeviceConsentState> consent_;
    bool isTurnedOff_ = false;
    Task<void> consentWatch_;
};

} // namespace ov
