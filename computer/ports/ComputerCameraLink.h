#pragma once

// The computer role's camera link contracts: the display's camera offered to the computer's
// applications as a virtual camera fed by a helper, and the decoding of the display's camera
// frames for it.

#include "core/camera/CameraFormats.h"
#include "core/display/PixelSize.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/identity/Generation.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "ports/frame/FrameLease.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// One display's camera as the computer lists it for the helper.
struct CameraListEntry {
    InstallationID display;
    /// The camera name shown to applications.
    std::string name;
    /// The unique identifier of the sound input that belongs with the camera.
    std::optional<std::string> linkedMicrophoneUID;
    bool isSuspended = false;
    std::vector<CameraFormat> formats;

    friend bool operator==(const CameraListEntry&, const CameraListEntry&) = default;
};

/// How many applications use one display's virtual camera, and the format they asked for.
struct CameraDemand {
    std::int64_t clients = 0;
    std::optional<CameraFormat> activeFormat;

    friend bool operator==(const CameraDemand&, const CameraDemand&) = default;
};

/// The helper runs (with its camera-list schema version and process), speaks an unknown schema,
/// was cancelled without this side asking, does not run, or the camera extension is missing or gone.
struct CameraHelperState {
    struct Attached {
        std::int64_t schemaVersion = 0;
        std::int32_t processIdentifier = 0;
        friend bool operator==(const Attached&, const Attached&) = default;
    };
    struct UnknownSchema {
        std::int64_t schemaVersion = 0;
        friend bool operator==(const UnknownSchema&, const UnknownSchema&) = default;
    };
    struct CancelledUnasked {
        std::int64_t count = 0;
        friend bool operator==(const CancelledUnasked&, const CancelledUnasked&) = default;
    };
    struct NotRunning {
        friend bool operator==(NotRunning, NotRunning) = default;
    };
    struct NoExtension {
        friend bool operator==(NoExtension, NoExtension) = default;
    };
    struct ExtensionGone {
        friend bool operator==(ExtensionGone, ExtensionGone) = default;
    };
    std::variant<Attached, UnknownSchema, CancelledUnasked, NotRunning, NoExtension, ExtensionGone> value;

    friend bool operator==(const CameraHelperState&, const CameraHelperState&) = default;
};

/// The helper's state and the demand on each display's camera.
struct CameraDeviceSnapshot {
    CameraHelperState helper;
    std::map<InstallationID, CameraDemand> demands;

    friend bool operator==(const CameraDeviceSnapshot&, const CameraDeviceSnapshot&) = default;
};

/// One decoded picture handed to the extension's sink, with when it should show and for how long.
struct CameraSinkFrame {
    std::shared_ptr<FrameLease> lease;
    FrameSequenceNumber sequence;
    MonotonicInstant presentationTime;
    TimeSpan duration;
};

/// One picture decoded from a display camera frame; `capturedOnDisplay` counts in the display's clock.
struct DecodedCameraPicture {
    std::shared_ptr<FrameLease> lease;
    FrameSequenceNumber sequence;
    Generation<GenerationSubject::CaptureConfiguration> generation;
    PixelSize raster;
    std::uint64_t capturedOnDisplay = 0;
};

/// The camera list was written (with the displays found), the extension went away, or no helper
/// could take the list.
struct CameraListWriteOutcome {
    struct Written {
        std::set<InstallationID> found;
        friend bool operator==(const Written&, const Written&) = default;
    };
    struct ExtensionGone {
        friend bool operator==(ExtensionGone, ExtensionGone) = default;
    };
    struct HelperUnavailable {
        friend bool operator==(HelperUnavailable, HelperUnavailable) = default;
    };
    std::variant<Written, ExtensionGone, HelperUnavailable> value;

    friend bool operator==(const CameraListWriteOutcome&, const CameraListWriteOutcome&) = default;
};

enum class CameraExtensionRequest { activation, deactivation };
template <>
struct EnumTokens<CameraExtensionRequest> {
    static constexpr std::array<std::string_view, 2> tokens{"activation", "deactivation"};
};

/// The user must approve a request, it is done, it takes effect after a restart, or it failed with
/// the system's error code.
struct CameraExtensionEvent {
    enum class Kind { needsApproval, completed, completedAfterRestart, failed };
    Kind kind = Kind::completed;
    CameraExtensionRequest request = CameraExtensionRequest::activation;
    /// The system's error code of `failed`; 0 otherwise.
    std::int64_t code = 0;

    friend bool operator==(const CameraExtensionEvent&, const CameraExtensionEvent&) = default;
};

/// Why a display camera frame did not decode.
class CameraDecodeFailure : public std::exception {
public:
    enum class Case { sessionUnavailable, decodeFailed, notPrepared, needsStandAloneFrame };
    explicit CameraDecodeFailure(Case which, std::int32_t status = 0) noexcept : which_(which), status_(status) {}
    Case which() const noexcept { return which_; }
    /// The platform status of `sessionUnavailable` and `decodeFailed`.
    std::int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override {
        static constexpr const char* names[] = {"sessionUnavailable", "decodeFailed", "notPrepared",
                                                "needsStandAloneFrame"};
        return names[static_cast<int>(which_)];
    }
    friend bool operator==(const CameraDecodeFailure& a, const CameraDecodeFailure& b) noexcept {
        return a.which_ == b.which_ && a.status_ == b.status_;
    }

private:
    Case which_;
    std::int32_t status_;
};

/// The answer for one frame: its picture, or its failure by sequence.
struct CameraDecodeAnswer {
    struct Decoded {
        DecodedCameraPicture picture;
    };
    struct Failed {
        FrameSequenceNumber sequence;
        CameraDecodeFailure failure;
    };
    std::variant<Decoded, Failed> value;
};

enum class CameraSinkOutcome { enqueued, skipped, replaced };
template <>
struct EnumTokens<CameraSinkOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"enqueued", "skipped", "replaced"};
};

enum class CameraSinkLoss { deviceLost, helperLost };
template <>
struct EnumTokens<CameraSinkLoss> {
    static constexpr std::array<std::string_view, 2> tokens{"deviceLost", "helperLost"};
};

/// The computer's virtual cameras: the list written for the helper and the demand reported back.
class CameraDeviceService {
public:
    virtual ~CameraDeviceService() = default;
    virtual CameraDeviceSnapshot snapshot() const = 0;
    virtual asio::awaitable<CameraListWriteOutcome> write(std::vector<CameraListEntry> list) = 0;
    virtual asio::awaitable<CameraDeviceSnapshot> nextSnapshot() = 0;
    virtual asio::awaitable<void> restartHelper() = 0;
};

/// Activation of the system camera extension.
class CameraExtensionService {
public:
    virtual ~CameraExtensionService() = default;
    virtual bool isActive() const = 0;
    virtual void submit(CameraExtensionRequest request) = 0;
    virtual void cancelPending() = 0;
    virtual asio::awaitable<CameraExtensionEvent> nextEvent() = 0;
    virtual asio::awaitable<bool> isInstalled() = 0;
    virtual asio::awaitable<void> openApprovalSettings() = 0;
};

class CameraFrameDecoderOutput {
public:
    virtual ~CameraFrameDecoderOutput() = default;
    virtual void answered(CameraDecodeAnswer answer) = 0;
};

/// Decodes a display's camera frames. `prepare` fails with `CameraDecodeFailure`.
class CameraFrameDecoder {
public:
    virtual ~CameraFrameDecoder() = default;
    virtual void attach(std::weak_ptr<CameraFrameDecoderOutput> output) = 0;
    virtual void prepare(PixelSize raster) = 0;
    virtual void decode(FrameSequenceNumber sequence, std::span<const std::uint8_t> frame, bool isStandAlone,
                        std::uint64_t capturedOnDisplay) = 0;
    virtual void reset() = 0;
};

class CameraSinkOutput {
public:
    virtual ~CameraSinkOutput() = default;
    virtual void sinkLost(CameraSinkLoss loss) = 0;
    virtual void sinkDemandChanged(CameraDemand demand) = 0;
};

/// The extension's sink of one display's virtual camera.
class CameraSink {
public:
    virtual ~CameraSink() = default;
    virtual void attach(std::weak_ptr<CameraSinkOutput> output) = 0;
    virtual bool open(InstallationID display) = 0;
    virtual CameraSinkOutcome enqueue(CameraSinkFrame frame) = 0;
    virtual void flush() = 0;
    virtual void close() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::CameraExtensionRequest> : ov::TokenHash<ov::CameraExtensionRequest> {};
template <>
struct std::hash<ov::CameraSinkOutcome> : ov::TokenHash<ov::CameraSinkOutcome> {};
template <>
struct std::hash<ov::CameraSinkLoss> : ov::TokenHash<ov::CameraSinkLoss> {};
