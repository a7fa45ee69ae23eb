#include "camera/capture/CameraCaptureSession.h"

#include <asio/post.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace ov::camera {

/// Hands the stream's pictures to the receiver on its queue, at most one at a time: a picture that
/// finds the one before still on its way is dropped, as a capture drops late frames, so a slow
/// consumer never makes pictures pile up. Everything else the stream finds becomes a command.
class CameraCaptureSession::HandOff final : public CameraStreamSink, public std::enable_shared_from_this<HandOff> {
public:
    explicit HandOff(Send send) : send_(std::move(send)) {}

    void setReceiver(std::shared_ptr<CameraFrameReceiver> receiver) {
        const std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }

    void streamDidCapture(std::shared_ptr<CameraPicture> picture, std::optional<std::int64_t> presentation) override {
        std::shared_ptr<CameraFrameReceiver> receiver;
        {
            const std::lock_guard lock(mutex_);
            if (!receiver_ || inFlight_) {
                return;
            }
            inFlight_ = true;
            receiver = receiver_;
        }
        const auto& queue = receiver->queue();
        asio::post(queue, [self = shared_from_this(), receiver = std::move(receiver),
                           sample = CameraSample{std::move(picture), presentation}]() mutable {
            receiver->captureOutput(std::move(sample));
            const std::lock_guard lock(self->mutex_);
            self->inFlight_ = false;
        });
    }
    void streamStalled() override { send_(CameraCaptureCommand::of(CameraCaptureCommand::Kind::interrupted)); }
    void streamResumed() override { send_(CameraCaptureCommand::of(CameraCaptureCommand::Kind::interruptionEnded)); }
    void streamEnded(int error, std::string_view call) override {
        auto command = CameraCaptureCommand::of(CameraCaptureCommand::Kind::runtimeError);
        command.code = CameraCaptureCodes::ofErrno(error);
        command.reason = CameraCaptureCodes::reasonOf(call, error);
        send_(std::move(command));
    }

private:
    Send send_;
    std::mutex mutex_;
    std::shared_ptr<CameraFrameReceiver> receiver_;
    bool inFlight_ = false;
};

CameraCaptureSession::CameraCaptureSession(asio::any_io_executor executor, Broadcast<CameraSourceState> states,
                                           CameraFormatChooser chooseFormat, std::shared_ptr<LogSink> log, Send send,
                                           Environment environment)
    : executor_(std::move(executor)), states_(std::move(states)), chooseFormat_(std::move(chooseFormat)),
      log_(std::move(log)), send_(std::move(send)), environment_(std::move(environment)),
      handOff_(std::make_shared<HandOff>(send_)) {}

CameraCaptureSession::~CameraCaptureSession() { close(); }

std::string CameraCaptureSession::offeredBy(const std::vector<Found>& found) {
    std::string line;
    for (const auto& camera : found) {
        line += (line.empty() ? "" : "; and ") + camera.facts.model + " at " + camera.node.node + " offers " +
                V4L2DeviceReading::offeredLine(camera.description);
    }
    return line;
}

std::string CameraCaptureSession::stallReason() const {
    if (!camera_) {
        return {};
    }
    std::string reason = camera_->facts.model + " gave no picture for " +
                         fmt::format("{:g} s", interruptionGrace.milliseconds() / 1000);
    if (!input_) {
        return reason;
    }
    // What the stream made of the buffers it did get says why: none came, or they could not be used.
    const auto counts = input_->counts();
    reason += "; of its buffers " + std::to_string(counts.delivered) + " were pictures";
    const std::pair<std::int64_t, const char*> drops[] = {
        {counts.corrupt, "JPEGs the decoder refused"},  {counts.truncated, "cut short"},
        {counts.empty, "empty or marked in error"},      {counts.oversized, "larger than their buffer"},
        {counts.busy, "dropped while every picture was in use"},
    };
    for (const auto& [count, what] : drops) {
        if (count > 0) {
            reason += ", " + std::to_string(count) + " " + what;
        }
    }
    return reason;
}

std::string CameraCaptureSession::describe(const CameraSourceFailure& failure) {
    switch (failure.which) {
    case CameraSourceFailure::Case::captureFailed:
        return fmt::format("captureFailed(code: {})", failure.code);
    case CameraSourceFailure::Case::noCamera:
        return "noCamera";
    case CameraSourceFailure::Case::notAuthorized:
        return "notAuthorized";
    }
    return "noCamera";
}

void CameraCaptureSession::handle(const CameraCaptureCommand& command) {
    using Kind = CameraCaptureCommand::Kind;
    switch (command.kind) {
    case Kind::prepare:
        follow();
        prepare(command.receiver);
        break;
    case Kind::start:
        start(command.request);
        break;
    case Kind::runtimeError:
        if (command.code == CameraCaptureCodes::deviceNotConnected) {
            // The running camera went away: the choice decides between another camera and none.
            detachInput();
            refreshCamera(command.reason);
            fail(CameraCaptureCodes::failureOf(command.code), command.reason); // in case the camera is still listed
        } else {
            fail(CameraCaptureCodes::failureOf(command.code), command.reason);
        }
        break;
    case Kind::interruptionCheck:
        if (isInterrupted_ && command.interruption == interruption_ && running_) {
            fail(CameraSourceFailure::captureFailed(CameraCaptureCodes::sessionNotRunning), stallReason());
        }
        break;
    case Kind::follow:
        follow();
        break;
    case Kind::stop:
        stop();
        break;
    case Kind::devicesChanged:
        refreshCamera();
        break;
    case Kind::suspensionChanged:
        publishState();
        break;
    case Kind::interrupted:
        interrupted();
        break;
    case Kind::interruptionEnded:
        isInterrupted_ = false;
        break;
    case Kind::close:
        close();
        break;
    }
}

void CameraCaptureSession::follow() {
    if (following_) {
        return;
    }
    following_ = true;
    const bool followed = environment_.directory->follow(
        [send = send_] { send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::devicesChanged)); });
    if (!followed) {
        log_->warning(LogCategory::capture, "Cameras plugged in later are not noticed: udev cannot be followed here");
    }
    refreshCamera();
}

std::vector<CameraCaptureSession::Found> CameraCaptureSession::readCameras() {
    std::vector<Found> found;
    std::map<std::string, int> refused;
    for (auto& node : environment_.directory->nodes()) {
        // The running camera is read through its open input: a second opener may be refused.
        if (input_ && node.node == inputNode_) {
            if (auto description = V4L2DeviceReading::describe(input_->device())) {
                auto facts = CameraDeviceReading::facts(node, *description);
                found.push_back({std::move(node), std::move(*description), std::move(facts)});
            }
            continue;
        }
        int error = 0;
        auto device = environment_.devices->open(node.node, error);
        if (!device) {
            // A camera that is there but not this account's to open (a second or remote session,
            // where the seat's access does not reach it, and no "video" group) is no missing camera.
            if (error == EACCES || error == EPERM) {
                if (!refusedNodes_.contains(node.node)) {
                    log_->warning(LogCategory::capture, "The camera node " + node.node +
                                                            " may not be opened by this account: " +
                                                            std::error_code(error, std::generic_category()).message());
                }
                refused.emplace(node.node, error);
            }
            continue;
        }
        if (auto description = V4L2DeviceReading::describe(*device)) {
            auto facts = CameraDeviceReading::facts(node, *description);
            found.push_back({std::move(node), std::move(*description), std::move(facts)});
        }
    }
    refusedNodes_ = std::move(refused);
    return found;
}

void CameraCaptureSession::refreshCamera(std::string_view reason) {
    auto found = readCameras();
    const auto isCamera = [this](const Found& f) {
        return camera_ && f.node.node == camera_->node.node && f.facts.uniqueID == camera_->facts.uniqueID;
    };
    if (running_ && std::any_of(found.begin(), found.end(), isCamera)) {
        followSuspensionAgain();
        publishState();
        return;
    }
    std::vector<CameraDeviceFacts> facts;
    for (const auto& f : found) {
        facts.push_back(f.facts);
    }
    const auto chosenIndex = CameraDeviceRule::choose(facts);
    fail(chosenIndex ? CameraSourceFailure::captureFailed(CameraCaptureCodes::deviceNotConnected)
                     : CameraSourceFailure::of(CameraSourceFailure::Case::noCamera),
         reason);
    if (!std::any_of(found.begin(), found.end(), [this](const Found& f) { return f.node.node == inputNode_; })) {
        detachInput();
    }
    if (chosenIndex) {
        auto& chosen = found[*chosenIndex];
        if (isCamera(chosen)) {
            followSuspensionAgain();
            publishState();
            return;
        }
        camera_ = std::move(chosen);
        if (inputNode_ != camera_->node.node) {
            detachInput();
        }
        followSuspension();
        log_->info(LogCategory::capture, "The camera is " + camera_->facts.model);
        log_->info(LogCategory::capture, "Its formats: " + CameraDeviceFormatSummary::line(camera_->facts.formats));
    } else {
        if (!camera_) {
            if (!saidNoCamera_) {
                // Said once: this machine may have no camera at all, and the computers are told so.
                saidNoCamera_ = true;
                log_->info(LogCategory::capture,
                           !found.empty() ? "No usable camera is present (" + offeredBy(found) +
                                                "): computers that ask are told none is available"
                           : !refusedNodes_.empty()
                               ? "No camera this account may open is present: computers that ask are told the camera "
                                 "is not allowed"
                               : "No camera is present: computers that ask are told none is available");
            }
            publishState();
            return;
        }
        camera_.reset();
        suspension_.reset();
        detachInput();
        log_->info(LogCategory::capture, "No camera to capture");
    }
    publishState();
}

void CameraCaptureSession::publishState() {
    CameraSourceState state = CameraSourceState::noCamera();
    if (camera_) {
        if (const auto largest = CameraDeviceFormatChoice::largest(camera_->facts.formats)) {
            std::optional<bool> privacy;
            if (input_ && inputNode_ == camera_->node.node) {
                privacy = V4L2DeviceReading::privacy(input_->device());
            } else {
                int error = 0;
                if (auto device = environment_.devices->open(camera_->node.node, error)) {
                    privacy = V4L2DeviceReading::privacy(*device);
                }
            }
            state = CameraSourceState::availableCamera(*largest, privacy.value_or(false));
        }
    }
    states_.publishIfChanged(state);
}

void CameraCaptureSession::prepare(std::shared_ptr<CameraFrameReceiver> receiver) {
    if (receiver_) {
        receiver_->end();
    }
    receiver_ = std::move(receiver);
    handOff_->setReceiver(receiver_);
    prepared_ = true;
}

CameraCaptureSession::Refusal CameraCaptureSession::attachAndApply(const CameraCaptureRequest& request) {
    if (!input_ || inputNode_ != camera_->node.node) {
        detachInput();
        int error = 0;
        auto device = environment_.devices->open(camera_->node.node, error);
        if (!device) {
            return {CameraCaptureCodes::ofErrno(error), CameraCaptureCodes::reasonOf("open", error)};
        }
        input_ = std::make_unique<V4L2CameraStream>(std::move(device));
        inputNode_ = camera_->node.node;
    }
    const auto& formats = camera_->facts.formats;
    const auto choice = chooseFormat_(request.raster, formats);
    if (!choice || choice->formatIndex < 0 || static_cast<std::size_t>(choice->formatIndex) >= formats.size()) {
        return {CameraCaptureCodes::formatUnsupported, "no format of " + camera_->facts.model + " fits " +
                                                           request.raster.description() + ": it offers " +
                                                           V4L2DeviceReading::offeredLine(camera_->description)};
    }
    const auto index = static_cast<std::size_t>(choice->formatIndex);
    const auto& ranges = formats[index].frameRateRanges;
    if (choice->frameRateRangeIndex < 0 || static_cast<std::size_t>(choice->frameRateRangeIndex) >= ranges.size()) {
        return {CameraCaptureCodes::formatUnsupported, "no frame rate of " + camera_->facts.model + " fits " +
                                                           request.raster.description() + ": it offers " +
                                                           V4L2DeviceReading::offeredLine(camera_->description)};
    }
    const auto& format = camera_->description.formats[index];
    const double rate = ranges[static_cast<std::size_t>(choice->frameRateRangeIndex)].maximum;
    if (input_->isRunning() && input_->format() == format) {
        input_->setRaster(request.raster);
        return {};
    }
    input_->stop();
    if (const int error = input_->configure(format, rate); error != 0) {
        if (const auto& answered = input_->substitutedFormat()) {
            // No refusal of the driver's: it answered with a format it gives in place of the one
            // it lists, which the capture cannot take for the one asked.
            return {CameraCaptureCodes::formatUnsupported,
                    std::string(input_->failedCall()) + ": " + camera_->facts.model + " answered " +
                        V4L2DeviceReading::formatText(*answered) + " when asked for " +
                        V4L2DeviceReading::formatText(format)};
        }
        return {CameraCaptureCodes::ofErrno(error), CameraCaptureCodes::reasonOf(input_->failedCall(), error)};
    }
    if (const int error = input_->start(request.raster, *handOff_); error != 0) {
        const auto call = input_->failedCall();
        const auto code = call == "VIDIOC_STREAMON" ? CameraCaptureCodes::ofStreamOn(error)
                          : error == EINVAL         ? CameraCaptureCodes::sessionNotRunning
                                                    : CameraCaptureCodes::ofErrno(error);
        return {code, CameraCaptureCodes::reasonOf(call, error)};
    }
    return {};
}

void CameraCaptureSession::start(const CameraCaptureRequest& request) {
    if (!prepared_ || !receiver_) {
        return;
    }
    if (!camera_) {
        running_.reset();
        const auto why = refusedNodes_.empty() ? CameraSourceFailure::Case::noCamera : CameraSourceFailure::Case::notAuthorized;
        receiver_->report(CameraSourceEvent{CameraSourceEvent::Failed{CameraSourceFailure::of(why)}});
        return;
    }
    running_ = request;
    if (const auto refusal = attachAndApply(request); refusal.code != 0) {
        fail(CameraCaptureCodes::failureOf(refusal.code), refusal.reason);
        return;
    }
    receiver_->open(request);
}

void CameraCaptureSession::stop() {
    if (!running_) {
        return;
    }
    running_.reset();
    receiver_->end();
    if (input_) {
        input_->stop();
    }
    receiver_->report(CameraSourceEvent{CameraSourceEvent::Stopped{}});
}

void CameraCaptureSession::followSuspension() {
    suspension_.reset(); // the old camera's watch ends before the new one's begins
    int error = 0;
    // A watch that saw its camera go away says so, and has the cameras read again at once: udev may
    // say nothing, or nothing more than one change for an unplug and a replug.
    suspension_ = CameraSuspensionWatch::follow(
        environment_.devices->open(camera_->node.node, error),
        [send = send_] { send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::suspensionChanged)); },
        [send = send_, log = log_, model = camera_->facts.model] {
            log->info(LogCategory::capture, "The camera " + model + " went away");
            send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::devicesChanged));
        });
}

void CameraCaptureSession::followSuspensionAgain() {
    if (suspension_ && suspension_->hasEnded()) {
        followSuspension(); // the same camera plugged in again under its node
    }
}

void CameraCaptureSession::close() {
    environment_.directory->stopFollowing();
    suspension_.reset();
    running_.reset();
    interruptionTimer_ = {};
    if (receiver_) {
        receiver_->end();
    }
    if (input_) {
        input_->stop();
    }
    handOff_->setReceiver(nullptr);
}

void CameraCaptureSession::fail(const CameraSourceFailure& failure, std::string_view reason) {
    if (!running_) {
        return;
    }
    running_.reset();
    receiver_->end();
    if (input_) {
        input_->stop();
    }
    receiver_->report(CameraSourceEvent{CameraSourceEvent::Failed{failure}});
    log_->warning(LogCategory::capture,
                  "The camera stopped: " + describe(failure) + (reason.empty() ? "" : "; " + std::string(reason)));
}

void CameraCaptureSession::interrupted() {
    ++interruption_;
    isInterrupted_ = true;
    auto command = CameraCaptureCommand::of(CameraCaptureCommand::Kind::interruptionCheck);
    command.interruption = interruption_;
    interruptionTimer_ = environment_.clock->task(executor_, interruptionGrace, [send = send_, command]() -> asio::awaitable<void> {
        send(command);
        co_return;
    });
}

void CameraCaptureSession::detachInput() {
    if (input_) {
        input_->stop();
        input_.reset();
    }
    inputNode_.clear();
}

} // namespace ov::camera
