#pragma once

// The computer role's picture capture and encoding contracts: screen and cursor capture, encoder
// probes, block-video tile encoding and the computer's side of a session.

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/session/CaptureInterruption.h"
#include "computer/core/session/PermissionRequestLedger.h"
#include "computer/core/stream/smoothness/SmoothnessResults.h"
#include "computer/core/stream/tiles/TilePlanner.h"
#include "computer/ports/DiallingContracts.h"
#include "core/analytics/EncoderFailureCause.h"
#include "core/common/EnumTokens.h"
#include "core/blockvideo/TileBitmap.h"
#include "core/blockvideo/TileEncoderFigures.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"
#include "core/format/ColourTags.h"
#include "core/format/PixelLayout.h"
#include "core/identity/Generation.h"
#include "core/input/CursorPresence.h"
#include "core/statistics/FrameStageStamps.h"
#include "core/statistics/LatencySummary.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "ports/connection/PeerConnection.h"
#include "ports/encoding/OutboundFrame.h"
#include "ports/frame/CapturedFrame.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/stage/StageRecords.h"

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// What a screen capture is asked for. Every captured frame carries `generation`.
struct CaptureRequest {
    computer::SystemDisplayID display;
    /// The display's size in points, when known.
    std::optional<PointSize> expectedSize;
    PixelSize outputSize;
    PixelLayout pixelLayout = PixelLayout::bgra;
    /// Whether the cursor is drawn into the pictures.
    bool showsCursor = false;
    CaptureGeneration generation;
    DesktopColourSpace colourSpace = DesktopColourSpace::standard;
    /// Whether the changed areas of each picture are reported.
    bool readsDirtyRectangles = false;
    /// Window numbers left out of the capture.
    std::vector<std::uint32_t> excludedWindows;

    friend bool operator==(const CaptureRequest&, const CaptureRequest&) = default;
};

/// A frame source started, reattached after a change, or was interrupted.
struct FrameSourceEvent {
    struct Started {
        CaptureGeneration generation;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Reattached {
        CaptureGeneration generation;
        friend bool operator==(const Reattached&, const Reattached&) = default;
    };
    struct Interrupted {
        CaptureInterruption interruption;
        CaptureGeneration generation;
        friend bool operator==(const Interrupted&, const Interrupted&) = default;
    };
    std::variant<Started, Reattached, Interrupted> value;

    friend bool operator==(const FrameSourceEvent&, const FrameSourceEvent&) = default;
};

/// Why a still picture cannot be taken.
enum class StillRefusal { notLive, stopped, failed };
template <>
struct EnumTokens<StillRefusal> {
    static constexpr std::array<std::string_view, 3> tokens{"notLive", "stopped", "failed"};
};

/// The cursor's image changed, it moved (sampled at an instant), or its image cannot be had.
struct CursorEvent {
    struct ImageChanged {
        CursorImage image;
        friend bool operator==(const ImageChanged&, const ImageChanged&) = default;
    };
    struct Moved {
        CursorPresence presence;
        MonotonicInstant sampledAt;
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    struct ImageUnavailable {
        friend bool operator==(ImageUnavailable, ImageUnavailable) = default;
    };
    std::variant<ImageChanged, Moved, ImageUnavailable> value;

    friend bool operator==(const CursorEvent&, const CursorEvent&) = default;
};

/// A hardware encoder is available (with its frame times when measured), or why not.
struct EncoderProbeResult {
    struct HardwareAvailable {
        std::optional<LatencySummary> frameTimes;
        friend bool operator==(const HardwareAvailable&, const HardwareAvailable&) = default;
    };
    struct NotAvailable {
        EncoderFailureCause cause;
        friend bool operator==(const NotAvailable&, const NotAvailable&) = default;
    };
    std::variant<HardwareAvailable, NotAvailable> value;

    friend bool operator==(const EncoderProbeResult&, const EncoderProbeResult&) = default;
};

struct ScaledEncodeProbeResult {
    struct Timed {
        ScaledEncodeTiming timing;
        friend bool operator==(const Timed&, const Timed&) = default;
    };
    struct NotAvailable {
        EncoderFailureCause cause;
        friend bool operator==(const NotAvailable&, const NotAvailable&) = default;
    };
    std::variant<Timed, NotAvailable> value;

    friend bool operator==(const ScaledEncodeProbeResult&, const ScaledEncodeProbeResult&) = default;
};

/// Encode these tiles and send them, encode and keep them for later, or send what was kept.
struct TileEncodeJob {
    struct Send {
        CapturedFrame frame;
    };
    struct Keep {
        CapturedFrame frame;
    };
    struct SendKept {};
    std::variant<Send, Keep, SendKept> value;
};

struct TileEncodeRequest {
    TileEncodeJob job;
    TileWork work;
    /// The largest encoded update allowed, in bytes.
    std::int64_t byteCap = 0;
    ConnectionGeneration connectionGeneration;
    FrameStageStamps stamps;
};

struct EncodedTileUpdate {
    OutboundFrame frame;
    TileUpdateTicket ticket;
    /// The tiles actually packed.
    TileBitmap packed;
    TimeSpan encodeTime;
    TimeSpan packTime;
};

enum class TileEncodeDropReason {
    notPrepared,
    busy,
    sizeMismatch,
    unsupportedPixelFormat,
    surfaceUnavailable,
    nothingKept,
    everyTileInvalidated,
    byteCapTooSmall,
    gpuFailed,
    compressionFailed,
};
template <>
struct EnumTokens<TileEncodeDropReason> {
    static constexpr std::array<std::string_view, 10> tokens{
        "notPrepared",         "busy",        "sizeMismatch",         "unsupportedPixelFormat", "surfaceUnavailable",
        "nothingKept",         "everyTileInvalidated", "byteCapTooSmall", "gpuFailed",           "compressionFailed"};
};

enum class TileEncoderFailure { noDevice, libraryUnavailable, resourceCreationFailed, deviceLost };
template <>
struct EnumTokens<TileEncoderFailure> {
    static constexpr std::array<std::string_view, 4> tokens{"noDevice", "libraryUnavailable", "resourceCreationFailed",
                                                            "deviceLost"};
};

/// The virtual input devices were made, or not for lack of a grant (when one is known).
struct VirtualDevicesOutcome {
    struct NotMade {
        std::optional<SecureScreenGrant> missingGrant;
        friend bool operator==(const NotMade&, const NotMade&) = default;
    };
    struct Made {
        friend bool operator==(Made, Made) = default;
    };
    std::variant<NotMade, Made> value;

    friend bool operator==(const VirtualDevicesOutcome&, const VirtualDevicesOutcome&) = default;
};

/// Hears what a frame source captures.
class FrameSourceOutput {
public:
    virtual ~FrameSourceOutput() = default;
    virtual void frameCaptured(CapturedFrame frame) = 0;
    virtual void frameSourceReported(FrameSourceEvent event) = 0;
    /// The capture dropped a frame it could not deliver.
    virtual void frameDropped(CaptureGeneration generation) = 0;
};

/// Captures one display's screen.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual void attach(std::weak_ptr<FrameSourceOutput> output) = 0;
    virtual void start(CaptureRequest request) = 0;
    /// Changes the capture without stopping it.
    virtual void reconfigure(CaptureRequest request) = 0;
    virtual void stop() = 0;
};

class StillPictureSourceOutput {
public:
    virtual ~StillPictureSourceOutput() = default;
    virtual void stillTaken(CapturedFrame frame) = 0;
};

/// Takes one still picture of the captured display.
class StillPictureSource {
public:
    virtual ~StillPictureSource() = default;
    /// None when the request was taken; the answer then comes to the output.
    virtual std::optional<StillRefusal> takeStill(std::weak_ptr<StillPictureSourceOutput> output) = 0;
};

class CursorSourceOutput {
public:
    virtual ~CursorSourceOutput() = default;
    virtual void cursorReported(CursorEvent event) = 0;
};

/// Follows the computer's cursor.
class CursorSource {
public:
    virtual ~CursorSource() = default;
    virtual void attach(std::weak_ptr<CursorSourceOutput> output) = 0;
    virtual void start(computer::SystemDisplayID display) = 0;
    virtual void stop() = 0;
};

/// Probes the hardware encoders.
class EncoderProbe {
public:
    virtual ~EncoderProbe() = default;
    virtual asio::awaitable<EncoderProbeResult> probe(PixelSize size) = 0;
    virtual asio::awaitable<ScaledEncodeProbeResult> probeScaled(PixelSize from, PixelSize to) = 0;
};

class TileEncoderOutput {
public:
    virtual ~TileEncoderOutput() = default;
    virtual void tilesEncoded(EncodedTileUpdate update) = 0;
    virtual void tilesDropped(TileUpdateTicket ticket, TileEncodeDropReason reason) = 0;
};

/// Encodes block-video tile updates. `prepare` fails with `TileEncoderFailure`.
class TileEncoder {
public:
    virtual ~TileEncoder() = default;
    virtual void attach(std::weak_ptr<TileEncoderOutput> output) = 0;
    virtual void prepare(PixelSize raster) = 0;
    virtual void encode(TileEncodeRequest request) = 0;
    virtual void reset() = 0;
};

/// Whether tiles can be encoded here.
class TileEncoderProbe {
public:
    virtual ~TileEncoderProbe() = default;
    /// None when tiles can be encoded.
    virtual asio::awaitable<std::optional<TileEncoderFailure>> probe() = 0;
    virtual bool isSupported() const = 0;
};

/// Whether the screen can be captured at all.
class ScreenCaptureProbe {
public:
    virtual ~ScreenCaptureProbe() = default;
    virtual asio::awaitable<bool> canCapture() = 0;
};

/// The computer's side of one session with a display.
class ComputerPeerConnection : public FilesConnectionDialer, public PeerConnection {
public:
    /// Whether the control channel is sealed.
    virtual bool isSealed() const = 0;
    /// The display's identity key as its connection proved it, when proven.
    virtual std::optional<PeerIdentityKey> provenKey() const = 0;
    virtual asio::awaitable<void> openVideo(std::int64_t streamIndex) = 0;
    virtual asio::awaitable<void> openSound() = 0;
    virtual asio::awaitable<void> openMicrophone() = 0;
    virtual asio::awaitable<void> openCamera() = 0;
    virtual asio::awaitable<void> openClipboard() = 0;
};

/// Shares a smoothness check's result.
class SmoothnessResultSharing {
public:
    virtual ~SmoothnessResultSharing() = default;
    virtual asio::awaitable<bool> share(SharedSmoothnessResult result) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::StillRefusal> : ov::TokenHash<ov::StillRefusal> {};
template <>
struct std::hash<ov::TileEncodeDropReason> : ov::TokenHash<ov::TileEncodeDropReason> {};
template <>
struct std::hash<ov::TileEncoderFailure> : ov::TokenHash<ov::TileEncoderFailure> {};
