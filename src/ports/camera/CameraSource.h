#pragma once

#include "core/camera/CameraFormats.h"
#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/display/PixelSize.h"
#include "ports/frame/CapturedFrame.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace ov {

/// The chosen camera with its largest capture format and whether it is suspended, or no camera.
struct CameraSourceState {
    struct Available {
        CameraFormat largest;
        bool isSuspended = false;
        friend bool operator==(const Available&, const Available&) = default;
    };
    /// None: no camera.
    std::optional<Available> available;

    static CameraSourceState noCamera() { return {}; }
    static CameraSourceState availableCamera(CameraFormat largest, bool isSuspended) {
        return {Available{largest, isSuspended}};
    }

    friend bool operator==(const CameraSourceState&, const CameraSourceState&) = default;
};

/// The picture size asked of the camera and the generation every frame captured for it carries.
struct CameraCaptureRequest {
    PixelSize raster;
    CaptureGeneration generation;
    friend bool operator==(const CameraCaptureRequest&, const CameraCaptureRequest&) = default;
};

/// Why the camera capture failed: the capture system's error code, no camera, or access denied.
struct CameraSourceFailure {
    enum class Case { captureFailed, noCamera, notAuthorized };
    Case which = Case::noCamera;
    std::int64_t code = 0; // of `captureFailed`

    static CameraSourceFailure captureFailed(std::int64_t code) { return {Case::captureFailed, code}; }
    static CameraSourceFailure of(Case which) { return {which, 0}; }

    friend bool operator==(const CameraSourceFailure&, const CameraSourceFailure&) = default;
};

struct CameraSourceEvent {
    struct Started {
        CameraCaptureRequest request;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Failed {
        CameraSourceFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Stopped {
        friend bool operator==(Stopped, Stopped) = default;
    };
    std::variant<Started, Failed, Stopped> value;
    friend bool operator==(const CameraSourceEvent&, const CameraSourceEvent&) = default;
};

class CameraSource;

/// Called on the queue given to `prepare`.
class CameraSourceOutput {
public:
    virtual ~CameraSourceOutput() = default;
    /// The frame carries the generation of the request it was captured for.
    virtual void cameraSourceDidCapture(CameraSource& source, CapturedFrame frame) = 0;
    virtual void cameraSourceDidReport(CameraSource& source, const CameraSourceEvent& event) = 0;
};

/// This machine's camera. Every requirement returns at once; the work runs in order on the
/// source's own command loop and its results arrive through the output.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    /// A new stream that first replays the latest state; the first call also starts following the
    /// cameras. A state may repeat.
    virtual AsyncQueue<CameraSourceState> stateUpdates() = 0;
    /// Remembers where to deliver; does not capture yet.
    virtual void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) = 0;
    /// Starts the capture for this request, or switches a running capture to it.
    virtual void start(const CameraCaptureRequest& request) = 0;
    virtual void stop() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::CameraSourceState> {
    std::size_t operator()(const ov::CameraSourceState& s) const noexcept {
        return s.available ? ov::hashValues(s.available->largest, s.available->isSuspended) : 0;
    }
};
template <>
struct std::hash<ov::CameraCaptureRequest> {
    std::size_t operator()(const ov::CameraCaptureRequest& r) const noexcept { return ov::hashValues(r.raster, r.generation); }
};
template <>
struct std::hash<ov::CameraSourceFailure> {
    std::size_t operator()(const ov::CameraSourceFailure& f) const noexcept {
        return ov::hashValues(static_cast<int>(f.which), f.code);
    }
};
template <>
struct std::hash<ov::CameraSourceEvent> {
    std::size_t operator()(const ov::CameraSourceEvent& e) const noexcept {
        if (const auto* started = std::get_if<ov::CameraSourceEvent::Started>(&e.value)) {
            return ov::hashValues(std::size_t{0}, started->request);
        }
        if (const auto* failed = std::get_if<ov::CameraSourceEvent::Failed>(&e.value)) {
            return ov::hashValues(std::size_t{1}, failed->failure);
        }
        return 2;
    }
};
