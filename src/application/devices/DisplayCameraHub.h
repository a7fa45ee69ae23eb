#pragma once

#include "application/devices/CameraPipeline.h"
#include "application/devices/DeviceAnalytics.h"
#include "application/devices/DeviceConsents.h"
#include "application/devices/DevicePermissionPrompt.h"
#include "core/camera/CameraAvailability.h"
#include "core/camera/CameraPathPolicy.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "core/recovery/EncoderFailureBudget.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ov {

class ClockService;
class LogSink;

/// Lends this machine's camera to the computers that ask for it: holds each computer's camera
/// connection until the system allows the camera, the computer asked for a format and nothing
/// pauses the camera, then moves it into the one capture pipeline all listeners share, at the
/// raster that serves every request.
///
/// Promises: at most one held connection per computer (the newest); the capture raster is the
/// largest ladder raster some request reaches within the camera's cap; a denied permission is read
/// again after 1 s, 2 s, 5 s, then every 10 s while a connection is held or streaming; failed
/// captures are retried after the same growing delays; a machine without a hardware encoder never
/// serves the camera again; the pipeline's reports reach the hub in the order they were made.
class DisplayCameraHub final : public Actor, public std::enable_shared_from_this<DisplayCameraHub> {
public:
    enum class Trouble { failed, refused, unsupported };

    static std::shared_ptr<DisplayCameraHub> make(const asio::any_io_executor& executor,
                                                  std::shared_ptr<CameraSource> source,
                                                  std::shared_ptr<CameraPermissionService> permission,
                                                  std::optional<PixelSize> largestRaster, CameraPipeline::Maker makePipeline,
                                                  std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                  std::shared_ptr<LogSink> log);

    /// None until the camera's state is known.
    std::optional<DisplayCameraAvailability> availability() const;
    AsyncQueue<std::optional<DisplayCameraAvailability>> availabilityUpdates();
    PermissionPromptState prompt() const;
    AsyncQueue<PermissionPromptState> promptUpdates();

    /// Follows the camera from now on, so that whether there is one is known before the hub serves
    /// anyone (the Permissions page tells it from the program's start). `start` does it too.
    void followCamera();
    /// Follows the camera and, from the first call that gives one, the consent.
    void start(std::shared_ptr<DeviceConsentState> consent);
    /// `log`: the computer's, which what its connection makes the hub write goes through (none:
    /// the hub's).
    void listen(std::shared_ptr<CameraSender> sender, InstallationID computer, std::shared_ptr<LogSink> log = nullptr);
    CameraPermission currentPermission() const;
    asio::awaitable<void> ask(std::optional<InstallationID> computer);
    void request(CameraFormat format, InstallationID computer);
    void requestPicture(InstallationID computer);
    void withdraw(InstallationID computer);
    void setAway(bool away);
    void limit(CameraPathLimit limit);
    asio::awaitable<bool> hasListener();
    void stop();
    /// The period's figures, none when nobody listened and nothing was captured.
    asio::awaitable<std::vector<DisplayCameraStatistics>> closeSoundStatisticsWindows();

private:
    class HeldListener;
    struct Held {
        InstallationID computer;
        std::shared_ptr<CameraSender> sender;
        std::shared_ptr<LogSink> log;
    };
    struct Streaming {
        const CameraSender* sender = nullptr;
        std::shared_ptr<LogSink> log;
    };

    DisplayCameraHub(const asio::any_io_executor& executor, std::shared_ptr<CameraSource> source,
                     std::shared_ptr<CameraPermissionService> permission, std::optional<PixelSize> largestRaster,
                     CameraPipeline::Maker makePipeline, std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                     std::shared_ptr<LogSink> log);

    // On the strand.
    void followSource();
    asio::awaitable<void> askOnStrand(std::optional<InstallationID> computer);
    void released(const CameraSender* sender);
    void sourceChanged(const CameraSourceState& state);
    void consentChanged(bool turnedOff);
    void proceed(bool asking);
    void publishAvailability();
    void serveHeld();
    void restartIfAwaiting();
    void followRequests();
    std::optional<PixelSize> cap() const;
    std::optional<PixelSize> wantedRaster() const;
    void pipelineReported(const CameraPipelineEvent& event);
    void failed(Trouble trouble);
    void becomeUnsupported();
    void endCapture();
    void scheduleRecheck();
    Task<void> after(TimeSpan delay, std::function<void(DisplayCameraHub&)> action);
    CameraPipeline& runningPipeline();
    void followPause(bool wasPaused);
    bool isPaused() const { return pathLimit_.kind == CameraPathLimit::Kind::paused || isAway_; }

    const std::shared_ptr<CameraSource> source_;
    const std::shared_ptr<CameraPermissionService> permission_;
    const std::optional<PixelSize> largestRaster_;
    const CameraPipeline::Maker makePipeline_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;
    Broadcast<std::optional<DisplayCameraAvailability>> availability_;
    DevicePermissionPrompt prompt_;

    std::unique_ptr<CameraPipeline> pipeline_;
    Task<void> pipelineWatch_;
    std::unordered_map<const CameraSender*, Held> held_;
    std::unordered_map<InstallationID, Streaming> streaming_;
    std::unordered_map<InstallationID, PixelSize> requests_;
    std::optional<PixelSize> raster_;
    std::optional<CameraSourceState> sourceState_;
    CameraPermission permissionNow_;
    std::optional<Trouble> trouble_;
    bool awaitsRestart_ = false;
    bool isStopped_ = false;
    Task<void> sourceWatch_;
    CaptureRetry retry_;
    Task<void> retryDue_;
    CaptureRetry recheck_;
    Task<void> recheckDue_;
    std::shared_ptr<DeviceConsentState> consent_;
    bool isTurnedOff_ = false;
    Task<void> consentWatch_;
    CameraPathLimit pathLimit_ = CameraPathLimit::unlimited();
    bool isAway_ = false;
};

} // namespace ov
