#pragma once

#include "core/input/CursorSample.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogEntry.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "core/recovery/DisplayPictureRecovery.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/ProcessResources.h"
#include "core/stream/StreamProfile.h"
#include "pipeline/environment/PipelineTimer.h"
#include "pipeline/picture/DisplayPipelineEvent.h"
#include "pipeline/picture/FrameInProgress.h"
#include "pipeline/tiles/DisplayTileState.h"
#include "ports/frame/FramePath.h"
#include "ports/stage/StageRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ov {

/// The receiver and assembler of one video stream.
struct DisplayStages {
    std::shared_ptr<FrameReceiver> receiver;
    std::shared_ptr<FrameAssembler> assembler;
};

/// Received video frames that were not shown, since the last tally window.
struct ReceivedFrameTally {
    /// The assembler refused the frame.
    std::int64_t refused = 0;
    /// Dropped because a stand-alone frame was awaited.
    std::int64_t droppedAwaitingStandAlone = 0;
    /// The assembler failed to finish the frame.
    std::int64_t failedAssemblies = 0;
    /// Abandoned before it was finished.
    std::int64_t abandoned = 0;

    std::int64_t total() const noexcept;

    friend bool operator==(const ReceivedFrameTally&, const ReceivedFrameTally&) = default;
};

/// What one flow-state step asks of the picture pipeline, performed in member order after the
/// state lock is released. Reusable: `clear` keeps the step list's storage, so a pipeline that
/// recycles its effects allocates nothing per frame.
struct DisplayFlowEffects {
    struct Completed {
        FrameSequenceNumber sequence;
        FrameStageStamps stamps;
    };

    std::optional<LogEntry> log;
    std::optional<DisplayPipelineEvent> event;
    /// A frame shown, for the frame tap.
    std::optional<Completed> completed;
    TimerRequest pictureCheck;
    DisplayTileSteps steps;

    bool isEmpty() const noexcept {
        return !log && !event && !completed && pictureCheck == TimerRequest::unchanged() && steps.empty();
    }
    void clear() noexcept {
        log.reset();
        event.reset();
        completed.reset();
        pictureCheck = TimerRequest::unchanged();
        steps.clear();
    }
};

/// The answer of `configure`.
struct DisplayConfiguration {
    DisplayStages stages;
    /// Prepare the frame assembler for the stream.
    bool prepares = false;
    /// Attach the pipeline to the receiver, presenter and decoder.
    bool attaches = false;
    /// Tell the assembler to abandon its frame in progress.
    bool abandonsFrame = false;
    TimerRequest pictureCheck;
    DisplayFlowEffects tileEffects;
};

/// What a video header's one lock decided: the assembler to give the frame to (none drops it) and,
/// with one, the frame already recorded as being received; what that recording changed is kept here
/// so that a refusal by the assembler takes it back.
struct FrameAdmission {
    std::shared_ptr<FrameAssembler> assembler;
    std::optional<FrameInProgress> replaced;
    bool endedStandAloneWait = false;
    std::optional<MonotonicInstant> endedGrace;
    bool acceptedPairing = false;
};

/// The pipeline's decision when a video frame's body has ended.
struct FrameEnding {
    struct Assemble {
        FrameInProgress frame;
        std::shared_ptr<FrameAssembler> assembler;
        /// The stream's generation has no confirmed first frame yet, so the sample may be it and is
        /// noted (`noteFirstFrame`); otherwise noting it would change nothing.
        bool notesFirstFrame = false;
    };
    struct Abandon {
        std::shared_ptr<FrameAssembler> assembler;
    };
    struct Ignore {};
    std::variant<Assemble, Abandon, Ignore> value;
};

/// Hashes a failure by its case and status, for once-per-kind logging.
struct FrameAssemblyFailureHash {
    std::size_t operator()(const FrameAssemblyFailure& failure) const noexcept {
        return std::hash<std::int64_t>{}(static_cast<std::int64_t>(failure.which()) << 32 ^
                                         static_cast<std::uint32_t>(failure.status()));
    }
};

/// A failure as the log writes it: its case name, and "(status: N)" for the cases that carry one.
std::string describe(const FrameAssemblyFailure& failure);

/// The pure state of one picture pipeline, from the computer's announcement of the stream until
/// the connection closes or the pipeline is stopped: whether the assembler is prepared, which frame
/// is being received, when a stand-alone picture must be awaited or asked for, which first frame of
/// a capture configuration is still to be confirmed as shown, the statistics and the tally of frames
/// that did not make it, and the tile overlay. Owns no thread, queue or timer and never reads a
/// clock: every step takes the current instant and fills the effects the pipeline performs. Steps
/// fill an effects value the caller cleared (or a new one).
struct DisplayFlowState {
    enum class Phase : std::uint8_t { waiting, running, stopped };

    /// The first assembled frame of a new generation, not yet reported as shown, and the latest
    /// frame of that generation assembled since: the presenter may replace the first one before it
    /// is painted, and then the first of the later ones it shows is the generation's first frame.
    struct FirstFrame {
        CaptureGeneration generation;
        FrameSequenceNumber sequence;
        FrameSequenceNumber latest;
        friend bool operator==(const FirstFrame&, const FirstFrame&) = default;
    };

    /// What a halt hands back.
    struct Halt {
        bool wasLive = false;
        std::optional<DisplayStages> stages;
        bool hadFrameInProgress = false;
        std::optional<std::uint32_t> refusedAheadOfAnnouncement;
    };

    static constexpr std::int64_t statisticsSampleCapacity = 1024;
    static constexpr std::int64_t logLimiterCapacity = 16;

    Phase phase = Phase::waiting;
    std::optional<DisplayStages> stages;
    std::optional<StreamProfile> stream;
    std::optional<CaptureGeneration> generation;
    bool isPrepared = false;
    DisplayPictureRecovery recovery;
    std::optional<FrameInProgress> current;
    std::optional<FirstFrame> unconfirmedFirstFrame;
    std::optional<CaptureGeneration> confirmedGeneration;
    /// Capture generation of a frame refused because it was newer than the announced stream.
    std::optional<std::uint32_t> refusedAheadOfAnnouncement;
    bool asksForPictureWhenPrepared = false;
    std::optional<FrameSequenceNumber> lastPresentedSequence;
    DisplayStatisticsWindow window;
    ReceivedFrameTally tally;
    std::optional<ClockOffsetEstimate> clockOffset;
    OncePerKeyLogLimiter<FrameRefusal> refusalLog{logLimiterCapacity};
    OncePerKeyLogLimiter<FrameAssemblyFailure, FrameAssemblyFailureHash> failureLog{logLimiterCapacity};
    std::optional<DisplayTileState> tiles;

    DisplayFlowState(DisplayStages stages, const std::optional<DisplayTileParts>& tiles, MonotonicInstant openedAt);

    // Steps, in the order a stream normally meets them.
    /// None when stopped or without stages.
    std::optional<DisplayConfiguration> configure(const StreamProfile& profile, CaptureGeneration generation,
                                                  MonotonicInstant at);
    void configureTiles(const StreamProfile& profile, CaptureGeneration generation, MonotonicInstant at,
                        DisplayFlowEffects& effects);
    void preparationFinished(const std::optional<FrameAssemblyFailure>& failure, MonotonicInstant at,
                             DisplayFlowEffects& effects);
    void frameAccepted(const wire::FrameHeader& header, MonotonicInstant at);
    /// A video header's step: `chooseAssembler` and, with an assembler, `frameAccepted` ahead of the
    /// assembler's answer.
    FrameAdmission admitFrame(const wire::FrameHeader& header, MonotonicInstant at);
    /// The assembler refused an admitted frame: what the admission recorded is taken back, then the
    /// refusal is `frameRefused`.
    void admissionRefused(const FrameAdmission& admission, FrameRefusal refusal, std::uint32_t captureGeneration,
                          MonotonicInstant at, DisplayFlowEffects& effects);
    void frameRefused(FrameRefusal refusal, std::uint32_t captureGeneration, MonotonicInstant at,
                      DisplayFlowEffects& effects);
    void assemblyFailed(const FrameAssemblyFailure& failure, MonotonicInstant at, DisplayFlowEffects& effects);
    void presented(const PresentedFrame& frame, MonotonicInstant at, DisplayFlowEffects& effects);
    void presenterNeedsFreshPicture(PresenterRecovery recovery, MonotonicInstant at, DisplayFlowEffects& effects);
    void tilePreparationFailed(const TileAssemblyFailure& failure, DisplayFlowEffects& effects);
    void overlayComposed(const OverlayPicture& picture, MonotonicInstant at, DisplayFlowEffects& effects);
    void overlayFailed(const TileAssemblyFailure& failure, MonotonicInstant at, DisplayFlowEffects& effects);
    void resizeOverlay(PixelSize toStageTile, DisplayFlowEffects& effects);

    // Changes the pipeline makes under its lock.
    /// The assembler to give a video header to; none drops it (counted when a stand-alone frame is awaited).
    std::shared_ptr<FrameAssembler> chooseAssembler(const wire::FrameHeader& header);
    /// A complete frame is assembled when it is the one being received (and the pipeline runs);
    /// any other end, and an abandoned frame, leaves the assembler to drop it (an abandoned frame
    /// being received is counted). Ignored without stages.
    FrameEnding endFrame(const wire::FrameHeader& header, FrameEnd end, MonotonicInstant at);
    void noteFirstFrame(const DisplaySample& sample);
    void pictureCheckDue(MonotonicInstant at, DisplayFlowEffects& effects);
    /// The connection closed or the pipeline stopped.
    Halt halt();
    /// A stop's successor takes the refusal its predecessor remembered, while it waits.
    void takeOver(const Halt& predecessor);
    void tileUpdateReceived(const wire::FrameHeader& header);
    void recordCursor(const CursorSample& sample);
    ReceivedFrameTally closeTallyWindow();
    DisplayStatistics closeStatisticsWindow(MonotonicInstant at, LinkKind link, const ProcessResources& resources);

private:
    void ask(PictureRequestDecision decision, wire::WirePictureRequestReason reason, DisplayFlowEffects& effects) const;
};

} // namespace ov
