#pragma once

#include "core/camera/CameraProfile.h"
#include "core/identity/Identifier.h"
#include "ports/camera/CameraSender.h"
#include "ports/camera/CameraSource.h"
#include "ports/encoding/FrameEncoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// What the camera pipeline reports to the camera hub.
struct DisplayCameraPipelineEvent {
    struct CaptureStarted {
        CameraCaptureRequest request;
        friend bool operator==(const CaptureStarted&, const CaptureStarted&) = default;
    };
    struct CaptureFailed {
        CameraSourceFailure failure;
        friend bool operator==(const CaptureFailed&, const CaptureFailed&) = default;
    };
    struct EncoderFailed {
        FrameEncoderFailure failure;
        friend bool operator==(const EncoderFailed&, const EncoderFailed&) = default;
    };
    struct ListenerClosed {
        InstallationID computer;
        /// The closed sender, by identity.
        const CameraSender* sender = nullptr;
        ConnectionClosureCause connection;
        friend bool operator==(const ListenerClosed&, const ListenerClosed&) = default;
    };
    struct SendRefused {
        friend bool operator==(SendRefused, SendRefused) = default;
    };
    std::variant<CaptureStarted, CaptureFailed, EncoderFailed, ListenerClosed, SendRefused> value;

    friend bool operator==(const DisplayCameraPipelineEvent&, const DisplayCameraPipelineEvent&) = default;
};

/// The pure state of the display's one camera pipeline: who listens (each with at most one frame in
/// flight and one waiting), whether capture runs and for which raster and generation, what the
/// encoder holds, and when a stand-alone frame is asked for (at most two a second).
struct DisplayCameraFlowState {
    struct Listener {
        InstallationID computer;
        std::shared_ptr<CameraSender> sender;
        CameraListenerAdmission admission;
        std::optional<OutboundFrame> waiting;
    };

    enum class CaptureKind : std::uint8_t { running, stopped, failed };
    struct Capture {
        CaptureKind kind = CaptureKind::stopped;
        /// Of `running`.
        CameraCaptureRequest request;
    };

    struct CaptureStart {
        CameraCaptureRequest request;
        /// A capture was running and is being replaced.
        bool replacesSession = false;
    };

    struct Removal {
        InstallationID computer;
        bool wasLast = false;
    };

    struct Closing {
        std::vector<std::shared_ptr<CameraSender>> senders;
        bool wasCapturing = false;
    };

    bool isOpen = true;
    std::vector<Listener> listeners;
    Capture capture;
    bool isSourcePrepared = false;
    DisplayCameraWindow window;
    std::optional<PixelSize> raster;
    std::optional<CameraProfile> session;
    CaptureGeneration generation;
    std::int64_t encodes = 0;
    std::int64_t encodeLimit = 1;
    std::optional<CapturedFrame> pending;
    bool sessionOpensAlone = false;
    bool isStandAloneInFlight = false;
    CameraStandAloneLimit limit;
    std::optional<BitRate> rateCap;
    bool hasReportedRefusal = false;

    explicit DisplayCameraFlowState(MonotonicInstant openedAt) : window(openedAt) {}

    /// The sender of the same computer it replaced, if any.
    std::shared_ptr<CameraSender> add(std::shared_ptr<CameraSender> sender, InstallationID computer, PixelSize capturing);
    std::optional<CaptureStart> startIfNeeded(bool retryingFailure);
    EncodeRequest encodeRequest(const CapturedFrame& frame, MonotonicInstant now);
    /// The sender to send the frame to now, if any.
    std::shared_ptr<CameraSender> offer(const OutboundFrame& frame, std::size_t listener);
    /// The waiting frame to send next, with its sender.
    std::optional<std::pair<std::shared_ptr<CameraSender>, OutboundFrame>> completed(const CameraSender& sender,
                                                                                     bool delivered);
    void requirePicture(InstallationID computer);
    std::optional<Removal> remove(const CameraSender& sender);
    Closing close();
    /// True when a capture was running.
    bool stopCapture();
    bool failCapture();
    bool isRunning() const noexcept { return capture.kind == CaptureKind::running; }
    bool awaitsCapture() const noexcept { return isOpen && capture.kind == CaptureKind::failed && !listeners.empty(); }
};

} // namespace ov
