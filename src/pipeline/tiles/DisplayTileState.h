#pragma once

#include "core/blockvideo/TileBitmap.h"
#include "core/format/TileGrid.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "core/quality/QualityLevel.h"
#include "core/sound/LatencySamples.h"
#include "core/statistics/LatencySummary.h"
#include "core/stream/StreamProfile.h"
#include "pipeline/environment/PipelineTimer.h"
#include "pipeline/picture/DisplayPipelineEvent.h"
#include "pipeline/picture/FrameInProgress.h"
#include "pipeline/tiles/OverlayDrawable.h"
#include "ports/frame/FramePath.h"
#include "ports/stage/StageSurface.h"
#include "ports/tiles/TileAssembler.h"
#include "wire/media/FrameHeader.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// What a picture pipeline is given for the tile overlay.
struct DisplayTileParts {
    std::shared_ptr<TileAssembler> assembler;
    std::shared_ptr<OverlayPresenter> overlay;
    /// The size at which the overlay is drawn on the stage.
    PixelSize stageTile;
};

/// One instruction of the tile overlay state to the picture pipeline, performed in order.
struct DisplayTileStep {
    /// Prepare the tile assembler for this stream.
    struct Prepare { TileOverlayStream stream; };
    /// Tell the tile assembler these tiles change with that video frame.
    struct Invalidate { TileBitmap tiles; FrameSequenceNumber video; };
    /// Tell the tile assembler the new stage tile size.
    struct Resize { PixelSize size; };
    /// Show this overlay picture now; none takes the overlay away.
    struct Show { std::optional<OverlayPicture> picture; };
    /// Finish and present the video frame, together with this overlay change.
    struct Present {
        FrameInProgress frame;
        std::shared_ptr<FrameAssembler> assembler;
        std::optional<OverlayPicture> change;
        /// The sample may be its generation's first frame to confirm; false only where the step
        /// that made this one knew it cannot be.
        bool notesFirstFrame = true;
    };
    /// Abandon the frame assembler's frame.
    struct Abandon { std::shared_ptr<FrameAssembler> assembler; };
    /// Schedule or cancel the hold timer.
    struct HoldTimer { TimerRequest request; };
    /// Reset the tile assembler.
    struct Reset {};
    /// Close the tile assembler.
    struct Close {};

    std::variant<Prepare, Invalidate, Resize, Show, Present, Abandon, HoldTimer, Reset, Close> value;
};

using DisplayTileSteps = std::vector<DisplayTileStep>;

/// The tile figures of one statistics window.
struct DisplayTileStatistics {
    /// Tile updates accepted and received.
    std::int64_t tileUpdates = 0;
    /// All received tile updates.
    ByteCount tileBytes;
    std::int64_t refusedUpdates = 0;
    std::int64_t receipts = 0;
    std::optional<LatencySummary> compose;
    /// Video frames held for their overlay change.
    std::int64_t holds = 0;
    /// Holds that ended without the change.
    std::int64_t timerEnds = 0;
    std::int64_t failures = 0;
    std::optional<LatencySummary> typedToEnqueue;
    /// The largest overlay footprint reported.
    ByteCount footprint;

    bool tilesFlowed() const noexcept { return tileUpdates > 0; }

    friend bool operator==(const DisplayTileStatistics&, const DisplayTileStatistics&) = default;
};

/// The open tile statistics window; recording never allocates.
struct DisplayTileWindow {
    static constexpr std::int64_t sampleCapacity = 1024;

    DisplayTileStatistics figures;
    LatencySamples composeTimes{sampleCapacity};
    LatencySamples typedTimes{sampleCapacity};

    /// The figures with both latency summaries; starts the next window.
    DisplayTileStatistics close();
};

/// The body sink handed out for a tile update: notices whether the update asks for a receipt (the
/// descriptor's flags byte) and passes every chunk on to the tile assembler's sink, when it took the
/// update. One tap serves a pipeline's tile updates one after another (the receiver delivers one
/// frame at a time), so handing it out allocates nothing. The tap keeps the tile assembler that
/// lent its sink until the next update (or its own end), so a pipeline that halts mid-update leaves
/// that sink whole for the receiver, which holds the tap until the update's end.
class TileBodyTap final : public FrameBodySink {
public:
    /// The descriptor's flags byte: section 0, offset 6.
    static constexpr std::size_t flagsOffset = 6;

    explicit TileBodyTap(FrameBodySink* forwardingTo = nullptr) noexcept : inner_(forwardingTo) {}

    /// Starts a new update's body, passed on to `forwardingTo`, which `owner` keeps alive.
    void rearm(FrameBodySink* forwardingTo, std::shared_ptr<const void> owner = nullptr) noexcept {
        inner_ = forwardingTo;
        innerOwner_ = std::move(owner);
        asksForReceipt_.store(false, std::memory_order_relaxed);
    }
    void write(const wire::FrameBodyChunk& chunk) override;
    bool asksForReceipt() const noexcept { return asksForReceipt_.load(std::memory_order_relaxed); }

private:
    FrameBodySink* inner_;
    std::shared_ptr<const void> innerOwner_;
    std::atomic<bool> asksForReceipt_{false};
};

/// Keeps the whole overlay behind a stream of overlay changes, for the frame tap.
struct OverlayTapRecord {
    PixelSize size;
    std::map<std::int64_t, OverlayRegion> regions;
    std::optional<std::int64_t> validTiles;

    ComposedOverlay apply(const std::optional<OverlayPicture>& picture);
};

/// Hashes a failure by its case, for once-per-kind logging.
struct TileAssemblyFailureHash {
    std::size_t operator()(const TileAssemblyFailure& failure) const noexcept {
        return std::hash<int>{}(static_cast<int>(failure.which()));
    }
};

/// The pure state of a picture pipeline's tile overlay: what the tile assembler and the presenters
/// must do for every video frame and tile update, and in which order. When tiles are presented as
/// an overlay, a video frame that invalidates tiles reaches the screen together with the overlay
/// change composed for it, never before; if the change is late the frame waits at most 4 ms and is
/// then shown with those regions blanked, and the tiles stay hidden until a change for that frame
/// or a later one arrives. Changed only under the pipeline's state lock; never reads a clock.
struct DisplayTileState {
    static constexpr TimeSpan holdTime = TimeSpan::milliseconds(std::int64_t{4});
    static constexpr std::size_t unreceiptedCapacity = 8;

    struct TileFrame {
        wire::FrameHeader header;
        std::shared_ptr<TileBodyTap> tap;
        /// The tile assembler accepted the update.
        bool isAccepted = false;
    };

    /// The frame is complete and waits for its change.
    struct Held {
        FrameInProgress frame;
        std::shared_ptr<FrameAssembler> assembler;
    };
    /// The change prepared for the frame, which is not complete yet.
    struct Ready {
        OverlayPicture picture;
    };
    /// Neither has happened.
    struct Receiving {};
    using Stage = std::variant<Held, Ready, Receiving>;

    /// The video frame waiting for its overlay change.
    struct Pairing {
        FrameSequenceNumber sequence;
        /// The tiles the video frame's header invalidates.
        TileBitmap named;
        /// The frame assembler accepted the video frame.
        bool isAccepted = false;
        Stage stage = Receiving{};
    };

    /// Tiles blanked after a hold ended without their change.
    struct Hidden {
        TileBitmap tiles;
        FrameSequenceNumber until;
    };

    /// An accepted tile update that asked for no receipt: its stamps wait for its composed picture.
    struct Unreceipted {
        std::uint64_t sequence = 0;
        FrameStageStamps stamps;
    };

    struct TileFinish {
        bool composes = false;
        std::optional<DisplayPipelineEvent> receipt;
    };

    std::shared_ptr<TileAssembler> assembler;
    std::shared_ptr<OverlayPresenter> overlay;
    PixelSize stageTile;
    std::optional<TileOverlayStream> stream;
    std::optional<TileGrid> grid;
    std::optional<QualityLevel> level;
    std::optional<TileFrame> tileFrame;
    std::optional<Pairing> pairing;
    std::optional<Hidden> hidden;
    bool overlayShown = false;
    bool pictureShown = false;
    std::optional<FrameSequenceNumber> lastVideoShown;
    DisplayTileWindow window;
    /// Stage stamps of recent accepted tile updates that asked for no receipt, oldest first.
    std::vector<Unreceipted> unreceipted;
    OncePerKeyLogLimiter<TileAssemblyFailure, TileAssemblyFailureHash> failureLog{16};

    explicit DisplayTileState(const DisplayTileParts& parts);

    /// True when the overlay needs a fresh picture: the tile stream changed within one capture
    /// configuration.
    bool configure(const StreamProfile& profile, CaptureGeneration generation, DisplayTileSteps& into);
    void videoHeaderArrived(const wire::FrameHeader& header, DisplayTileSteps& into);
    void videoFinished(const FrameInProgress& frame, const std::shared_ptr<FrameAssembler>& by, DisplayTileSteps& into);
    void videoAbandoned(DisplayTileSteps& into);
    TileFinish tileFinished(const wire::FrameHeader& header);
    void changePrepared(const OverlayPicture& picture, FrameSequenceNumber forVideo, DisplayTileSteps& into);
    void pictureComposed(const OverlayPicture& picture, DisplayTileSteps& into);
    std::optional<FrameStageStamps> takeUnreceiptedStamps(std::uint64_t sequence);
    /// Presents a frame still held for its change with the named regions blanked; also run by the
    /// hold timer (without cancelling it).
    void endHold(bool cancellingTimer, DisplayTileSteps& into);
    void failed(DisplayTileSteps& into);
    void resize(PixelSize to, DisplayTileSteps& into);
    void stop(DisplayTileSteps& into);

private:
    void clear(DisplayTileSteps& into);
    void recordComposeFigures(const OverlayPicture& picture);
    std::optional<OverlayDrawable> drawable() const;
};

} // namespace ov
