/*
 * Turns calls on the camera port into commands and posts them to one strand, where a capture
 * session handles them in order. The strand is what serialises the session, so nothing here calls
 * it directly. Commands from the port hold the session strongly, while those the session sends
 * itself hold it weakly. State flows back through the broadcast `states_`, which the session is
 * given at construction.
 */
#include "camera/capture/CaptureDeviceCameraSource.h"

#include "camera/device/PosixVideoDevice.h"
#include "camera/device/UdevCameraDirectory.h"

#include <asio/post.hpp>

namespace ov::camera {

std::shared_ptr<CaptureDeviceCameraSource> CaptureDeviceCameraSource::make(asio::any_io_executor executor,
                                                                           std::shared_ptr<LogSink> log,
                                                                           std::shared_ptr<ClockService> clock) {
    return make(std::move(executor), std::move(log),
                Environment{std::make_shared<PosixVideoDevices>(), std::make_shared<UdevCameraDirectory>(), std::move(clock)});
}

// The source has to be owned by a `shared_ptr`, as it is here, because `prepare` hands out
// `weak_from_this()`, which would be empty otherwise.
std::shared_ptr<CaptureDeviceCameraSource> CaptureDeviceCameraSource::make(asio::any_io_executor executor,
                                                                           std::shared_ptr<LogSink> log,
                                                                           Environment environment,
                                                                           CameraFormatChooser chooseFormat) {
    if (!chooseFormat) {
        chooseFormat = &CameraDeviceFormatChoice::make;
    }
    return std::make_shared<CaptureDeviceCameraSource>(Private{}, std::move(executor), std::move(log),
                                                       std::move(environment), std::move(chooseFormat));
}

CaptureDeviceCameraSource::CaptureDeviceCameraSource(Private, asio::any_io_executor executor, std::shared_ptr<LogSink> log,
                                                     Environment environment, CameraFormatChooser chooseFormat)
    : states_(Broadcast<CameraSourceState>::Replay::latest(), StreamBuffering::unbounded()),
      strand_(asio::make_strand(executor)), clock_(environment.clock) {
    // The session's own commands (device changes, stream reports, timers) go through the same strand;
    // they reach the session only while it exists, so it never keeps itself alive.
    auto self = std::make_shared<std::weak_ptr<CameraCaptureSession>>();
    // The weak pointer is read at each call, not when this function is made, because the session
    // it refers to is built only afterwards. A command sent before it is filled in, or run after
    // the session has gone, is dropped.
    auto sendFromSession = [strand = strand_, self](CameraCaptureCommand command) {
        asio::post(strand, [weak = *self, command = std::move(command)] {
            if (auto session = weak.lock()) {
                session->handle(command);
            }
        });
    };
    // `environment` is moved away here; `clock_` was copied out of it in the initialiser list,
    // because `prepare` still needs the clock.
    session_ = std::make_shared<CameraCaptureSession>(strand_, states_, std::move(chooseFormat), std::move(log),
                                                      std::move(sendFromSession), std::move(environment));
    *self = session_;
}

CaptureDeviceCameraSource::~CaptureDeviceCameraSource() {
    // `close` is posted before the broadcast is finished and the strand keeps that order, so
    // states published while closing is handled still come before the end of the streams. Neither
    // handler touches the source, which is gone by then: one holds the session, the other its own
    // copy of `states_`.
    send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::close));
    asio::post(strand_, [states = states_]() mutable { states.finish(); });
}

void CaptureDeviceCameraSource::send(CameraCaptureCommand command) {
    asio::post(strand_, [session = session_, command = std::move(command)] { session->handle(command); });
}

AsyncQueue<CameraSourceState> CaptureDeviceCameraSource::stateUpdates() {
    auto stream = states_.makeStream();
    // The exchange lets exactly one caller send `follow`, even when several threads ask at once.
    // The stream is made before that, so it is already open when the command runs.
    if (!isFollowing_.exchange(true)) {
        send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::follow));
    }
    return stream;
}

void CaptureDeviceCameraSource::prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) {
    auto command = CameraCaptureCommand::of(CameraCaptureCommand::Kind::prepare);
    // The receiver is built on the caller's thread and given a weak reference to the source, so
    // this argument does not keep the source alive.
    command.receiver = std::make_shared<CameraFrameReceiver>(std::move(deliveringOn), std::move(output), weak_from_this(), clock_);
    send(std::move(command));
}

void CaptureDeviceCameraSource::start(const CameraCaptureRequest& request) {
    auto command = CameraCaptureCommand::of(CameraCaptureCommand::Kind::start);
    command.request = request;
    send(std::move(command));
}

void CaptureDeviceCameraSource::stop() { send(CameraCaptureCommand::of(CameraCaptureCommand::Kind::stop)); }

} // namespace ov::camera
