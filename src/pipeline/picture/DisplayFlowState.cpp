#include "pipeline/picture/DisplayFlowState.h"

#include "pipeline/picture/FrameBodyLength.h"
#include "core/common/EnumTokens.h"
#include "core/statistics/FrameTimings.h"
#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>

namespace ov {

namespace {

using Reason = wire::WirePictureRequestReason;

LogEntry pipelineEntry(LogLevel level, std::string message) {
    return LogEntry{level, LogCategory::pipeline, std::move(message)};
}

void increment(std::int64_t& counter) noexcept { counter = addingSaturating(counter, std::int64_t{1}); }

/// What the recovery's arrival rule makes of a frame, the recovery left as it is.
FrameAcceptance acceptanceOf(const DisplayPictureRecovery& recovery, bool standsAlone) {
    DisplayPictureRecovery probe = recovery;
    return probe.frameArrived(standsAlone);
}

/// Whether the arrival rule ends the wait for a stand-alone frame with this one.
bool endsStandAloneWait(const DisplayPictureRecovery& recovery, bool standsAlone) {
    DisplayPictureRecovery probe = recovery;
    probe.frameArrived(standsAlone);
    return recovery.isAwaitingStandAloneFrame && !probe.isAwaitingStandAloneFrame;
}

std::optional<MonotonicInstant> headerStamp(std::uint64_t nanoseconds) noexcept {
    return nanoseconds == 0 ? std::nullopt : std::optional(MonotonicInstant(nanoseconds));
}

} // namespace

FrameStageStamps stampsCarriedBy(const wire::FrameHeader& header) noexcept {
    FrameStageStamps stamps;
    stamps.composited = headerStamp(header.stamps.displayed);
    stamps.captured = headerStamp(header.stamps.captured);
    stamps.admitted = headerStamp(header.stamps.admitted);
    stamps.packed = headerStamp(header.stamps.packed);
    stamps.sendStarted = headerStamp(header.stamps.sendStarted);
    return stamps;
}

std::string describe(const FrameAssemblyFailure& failure) {
    switch (failure.which()) {
    case FrameAssemblyFailure::Case::formatCreationFailed:
    case FrameAssemblyFailure::Case::sampleCreationFailed:
    case FrameAssemblyFailure::Case::decodeFailed:
        // The decoder's own words where it gave them; the status is this system's number.
        if (!failure.detail().empty()) {
            return fmt::format("{} ({})", failure.what(), failure.detail());
        }
        return fmt::format("{} (status: {})", failure.what(), failure.status());
    default: return failure.what();
    }
}

std::int64_t ReceivedFrameTally::total() const noexcept {
    return addingSaturating(addingSaturating(refused, droppedAwaitingStandAlone), addingSaturating(failedAssemblies, abandoned));
}

DisplayFlowState::DisplayFlowState(DisplayStages stages, const std::optional<DisplayTileParts>& tileParts,
                                   MonotonicInstant openedAt)
    : stages(std::move(stages)), window(openedAt, statisticsSampleCapacity) {
    if (tileParts) {
        tiles.emplace(*tileParts);
    }
}

void DisplayFlowState::ask(PictureRequestDecision decision, Reason reason, DisplayFlowEffects& effects) const {
    if (decision.sendsRequest) {
        effects.event = DisplayPipelineEvent::pictureNeeded(reason);
    }
    if (decision.checkAfter) {
        effects.pictureCheck = TimerRequest::schedule(*decision.checkAfter);
    }
}

std::optional<DisplayConfiguration> DisplayFlowState::configure(const StreamProfile& profile,
                                                                CaptureGeneration newGeneration, MonotonicInstant at) {
    if (phase == Phase::stopped || !stages) {
        return std::nullopt;
    }
    stream = profile;
    DisplayConfiguration configuration{*stages, false, false, false, TimerRequest::unchanged(), {}};
    configureTiles(profile, newGeneration, at, configuration.tileEffects);
    if (phase == Phase::running && generation == newGeneration) {
        return configuration;
    }
    if (current) {
        current.reset();
        increment(tally.abandoned);
        configuration.abandonsFrame = true;
    }
    configuration.attaches = phase == Phase::waiting;
    phase = Phase::running;
    generation = newGeneration;
    isPrepared = false;
    unconfirmedFirstFrame.reset();
    asksForPictureWhenPrepared = refusedAheadOfAnnouncement &&
                                 *refusedAheadOfAnnouncement == static_cast<std::uint32_t>(newGeneration.value());
    if (asksForPictureWhenPrepared) {
        refusedAheadOfAnnouncement.reset();
    }
    refusalLog.reset();
    failureLog.reset();
    const PictureRequestDecision started = recovery.connectionStarted(at);
    configuration.pictureCheck = started.checkAfter ? TimerRequest::schedule(*started.checkAfter) : TimerRequest::unchanged();
    configuration.prepares = true;
    return configuration;
}

void DisplayFlowState::configureTiles(const StreamProfile& profile, CaptureGeneration newGeneration,
                                      MonotonicInstant at, DisplayFlowEffects& effects) {
    if (!tiles) {
        return;
    }
    if (tiles->configure(profile, newGeneration, effects.steps)) {
        ask(recovery.overlayReset(at), Reason::overlayReset, effects);
    }
}

void DisplayFlowState::preparationFinished(const std::optional<FrameAssemblyFailure>& failure, MonotonicInstant at,
                                           DisplayFlowEffects& effects) {
    const bool asks = asksForPictureWhenPrepared;
    asksForPictureWhenPrepared = false;
    if (failure) {
        effects.log = pipelineEntry(LogLevel::error, "Assembler rejected the announced stream: " + describe(*failure));
        effects.event = DisplayPipelineEvent::assemblerRejected(*failure);
        effects.pictureCheck = TimerRequest::cancel();
        return;
    }
    isPrepared = true;
    if (asks) {
        ask(recovery.layerFlushed(at), Reason::needsStandAlone, effects);
    }
}

void DisplayFlowState::frameAccepted(const wire::FrameHeader& header, MonotonicInstant at) {
    recovery.frameArrived(header.standsAlone());
    if (tiles && tiles->pairing && tiles->pairing->sequence == FrameSequenceNumber(header.sequence)) {
        tiles->pairing->isAccepted = true;
    }
    FrameInProgress frame{header.sequence, stampsCarriedBy(header), cappedBodyLength(header)};
    frame.stamps.firstByte = at;
    current = frame;
}

FrameAdmission DisplayFlowState::admitFrame(const wire::FrameHeader& header, MonotonicInstant at) {
    FrameAdmission admission{chooseAssembler(header), current, false, std::nullopt, false};
    if (!admission.assembler) {
        return admission;
    }
    if (endsStandAloneWait(recovery, header.standsAlone())) {
        admission.endedStandAloneWait = true;
        admission.endedGrace = recovery.connectionGraceEndsAt;
    }
    if (tiles && tiles->pairing && tiles->pairing->sequence == FrameSequenceNumber(header.sequence) &&
        !tiles->pairing->isAccepted) {
        admission.acceptedPairing = true;
    }
    frameAccepted(header, at);
    return admission;
}

void DisplayFlowState::admissionRefused(const FrameAdmission& admission, FrameRefusal refusal,
                                        std::uint32_t captureGeneration, MonotonicInstant at,
                                        DisplayFlowEffects& effects) {
    current = admission.replaced;
    if (admission.endedStandAloneWait) {
        recovery.isAwaitingStandAloneFrame = true;
        recovery.connectionGraceEndsAt = admission.endedGrace;
    }
    if (admission.acceptedPairing && tiles && tiles->pairing) {
        tiles->pairing->isAccepted = false;
    }
    frameRefused(refusal, captureGeneration, at, effects);
}

namespace {

/// Why the assembler refused a frame, in the log's words.
std::string_view refusalWords(FrameRefusal refusal) {
    switch (refusal) {
    case FrameRefusal::notPrepared: return "the stream was not prepared for it";
    case FrameRefusal::staleGeneration: return "it belongs to an earlier generation of the stream";
    case FrameRefusal::doesNotMatchAnnouncement: return "it does not match the stream's announcement";
    case FrameRefusal::awaitingStandAloneFrame: return "a frame that stands alone is awaited first";
    case FrameRefusal::noSurfaceAvailable: return "no picture surface was free to take it";
    }
    return "no reason given";
}

} // namespace

void DisplayFlowState::frameRefused(FrameRefusal refusal, std::uint32_t captureGeneration, MonotonicInstant at,
                                    DisplayFlowEffects& effects) {
    increment(tally.refused);
    if (refusalLog.decide(refusal) == OncePerKeyLogDecision::report) {
        effects.log = pipelineEntry(LogLevel::warning,
                                    fmt::format("Assembler refused a frame: {}", refusalWords(refusal)));
    }
    switch (refusal) {
    case FrameRefusal::staleGeneration: return;
    case FrameRefusal::doesNotMatchAnnouncement:
        if (generation) {
            const auto ahead = static_cast<std::int32_t>(captureGeneration - static_cast<std::uint32_t>(generation->value()));
            if (ahead > 0) {
                refusedAheadOfAnnouncement = captureGeneration;
            }
        }
        return;
    case FrameRefusal::notPrepared:
    case FrameRefusal::awaitingStandAloneFrame:
    case FrameRefusal::noSurfaceAvailable: ask(recovery.layerFlushed(at), Reason::needsStandAlone, effects); return;
    }
}

void DisplayFlowState::assemblyFailed(const FrameAssemblyFailure& failure, MonotonicInstant at,
                                      DisplayFlowEffects& effects) {
    increment(tally.failedAssemblies);
    if (failureLog.decide(failure) == OncePerKeyLogDecision::report) {
        effects.log = pipelineEntry(LogLevel::warning, "Frame assembly failed: " + describe(failure));
    }
    ask(recovery.layerFlushed(at), Reason::needsStandAlone, effects);
}

void DisplayFlowState::presented(const PresentedFrame& frame, MonotonicInstant at, DisplayFlowEffects& effects) {
    if (phase != Phase::running) {
        return;
    }
    const bool showsNewContent = !lastPresentedSequence || *lastPresentedSequence != frame.sequence;
    lastPresentedSequence = frame.sequence;
    const FrameTimings timings = FrameTimings::from(frame.stamps, clockOffset);
    window.recordFrame(timings, frame.stamps.enqueued.value_or(at), frame.stamps.captured, showsNewContent);
    window.recordPresentation(frame.unshownBefore, frame.waitedForRefresh);
    effects.completed = DisplayFlowEffects::Completed{frame.sequence, frame.stamps};
    // The first frame itself, or a later frame of its generation that replaced it unpainted.
    if (unconfirmedFirstFrame && unconfirmedFirstFrame->sequence <= frame.sequence &&
        frame.sequence <= unconfirmedFirstFrame->latest) {
        effects.event = DisplayPipelineEvent::firstFrameShown(unconfirmedFirstFrame->generation, frame.sequence);
        confirmedGeneration = unconfirmedFirstFrame->generation;
        unconfirmedFirstFrame.reset();
    }
}

void DisplayFlowState::presenterNeedsFreshPicture(PresenterRecovery presenterRecovery, MonotonicInstant at,
                                                  DisplayFlowEffects& effects) {
    if (phase != Phase::running) {
        return;
    }
    window.recordLayerFlush();
    unconfirmedFirstFrame.reset();
    effects.log = pipelineEntry(LogLevel::info, fmt::format("Display layer flushed: {}",
                                                            toToken(presenterRecovery)));
    ask(recovery.layerFlushed(at), Reason::presenterFlushed, effects);
}

void DisplayFlowState::tilePreparationFailed(const TileAssemblyFailure& failure, DisplayFlowEffects& effects) {
    if (tiles) {
        tiles->stream.reset();
        tiles->grid.reset();
        increment(tiles->window.figures.failures);
    }
    effects.log = pipelineEntry(LogLevel::error,
                                fmt::format("The tile composer cannot take the announced tiles: {}", failure.what()));
}

void DisplayFlowState::overlayComposed(const OverlayPicture& picture, MonotonicInstant at, DisplayFlowEffects& effects) {
    if (phase != Phase::running || !tiles || !tiles->stream || picture.generation != tiles->stream->generation) {
        return;
    }
    tiles->pictureComposed(picture, effects.steps);
    if (auto stamps = tiles->takeUnreceiptedStamps(picture.sequence.value())) {
        stamps->enqueued = at;
        if (const auto typed = FrameTimings::from(*stamps, clockOffset).acceptedSample(LatencyMeasure::captureToEnqueue)) {
            tiles->window.typedTimes.record(*typed);
        }
    }
}

void DisplayFlowState::overlayFailed(const TileAssemblyFailure& failure, MonotonicInstant at,
                                     DisplayFlowEffects& effects) {
    if (phase != Phase::running || !tiles) {
        return;
    }
    tiles->failed(effects.steps);
    if (tiles->failureLog.decide(failure) == OncePerKeyLogDecision::report) {
        effects.log = pipelineEntry(LogLevel::warning, fmt::format("The BC7 overlay was reset: {}", failure.what()));
    }
    ask(recovery.overlayReset(at), Reason::overlayReset, effects);
}

void DisplayFlowState::resizeOverlay(PixelSize toStageTile, DisplayFlowEffects& effects) {
    if (phase != Phase::stopped && tiles) {
        tiles->resize(toStageTile, effects.steps);
    }
}

std::shared_ptr<FrameAssembler> DisplayFlowState::chooseAssembler(const wire::FrameHeader& header) {
    if (phase != Phase::running || !isPrepared || !stages) {
        return nullptr;
    }
    if (acceptanceOf(recovery, header.standsAlone()) == FrameAcceptance::drop) {
        increment(tally.droppedAwaitingStandAlone);
        return nullptr;
    }
    return stages->assembler;
}

FrameEnding DisplayFlowState::endFrame(const wire::FrameHeader& header, FrameEnd end, MonotonicInstant at) {
    if (end == FrameEnd::abandoned && current) {
        current.reset();
        increment(tally.abandoned);
    }
    if (!stages) {
        return {FrameEnding::Ignore{}};
    }
    if (end == FrameEnd::complete && phase == Phase::running && current && current->sequence == header.sequence) {
        FrameInProgress frame = *current;
        current.reset();
        window.recordReceived(frame.bytes);
        frame.stamps.lastByte = at;
        const bool notesFirstFrame = generation.has_value() && confirmedGeneration != generation;
        return {FrameEnding::Assemble{std::move(frame), stages->assembler, notesFirstFrame}};
    }
    current.reset();
    return {FrameEnding::Abandon{stages->assembler}};
}

void DisplayFlowState::noteFirstFrame(const DisplaySample& sample) {
    if (!generation || sample.generation != *generation || confirmedGeneration == generation) {
        return;
    }
    if (!unconfirmedFirstFrame) {
        unconfirmedFirstFrame = FirstFrame{sample.generation, sample.sequence, sample.sequence};
    } else if (unconfirmedFirstFrame->latest < sample.sequence) {
        // A new configuration clears the first frame, so the one held is of this generation.
        unconfirmedFirstFrame->latest = sample.sequence;
    }
}

void DisplayFlowState::pictureCheckDue(MonotonicInstant at, DisplayFlowEffects& effects) {
    if (phase != Phase::running || !isPrepared) {
        return;
    }
    const bool awaited = recovery.isAwaitingStandAloneFrame;
    ask(recovery.checkDue(at), awaited ? Reason::needsStandAlone : Reason::overlayReset, effects);
}

DisplayFlowState::Halt DisplayFlowState::halt() {
    Halt halted{phase != Phase::stopped, stages, current.has_value(), refusedAheadOfAnnouncement};
    phase = Phase::stopped;
    stages.reset();
    current.reset();
    unconfirmedFirstFrame.reset();
    return halted;
}

void DisplayFlowState::takeOver(const Halt& predecessor) {
    if (phase == Phase::waiting && predecessor.refusedAheadOfAnnouncement) {
        refusedAheadOfAnnouncement = predecessor.refusedAheadOfAnnouncement;
    }
}

void DisplayFlowState::tileUpdateReceived(const wire::FrameHeader& header) { window.recordReceived(cappedBodyLength(header)); }

void DisplayFlowState::recordCursor(const CursorSample& sample) { window.recordCursor(sample); }

ReceivedFrameTally DisplayFlowState::closeTallyWindow() { return std::exchange(tally, ReceivedFrameTally{}); }

DisplayStatistics DisplayFlowState::closeStatisticsWindow(MonotonicInstant at, LinkKind link,
                                                          const ProcessResources& resources) {
    const std::optional<QualityLevel> level = stream ? std::optional(stream->level) : std::nullopt;
    const CodecKind codec = stream ? stream->encoding.codec() : CodecKind::raw;
    return window.close(at, link, level, codec, clockOffset, resources);
}

} // namespace ov
