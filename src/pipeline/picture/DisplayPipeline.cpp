/*
 * Drives one video stream from frame header to shown picture, with an optional tile overlay.
 * Decisions are made by a DisplayFlowState under its lock; what it asks for is written into an
 * effects value and performed after the lock is released, because performing can take that lock
 * again. A video header picks the sink for the body, the frame's end turns it into a sample, and
 * the sample reaches the presenter or overlay directly or by way of the decoder. Posted operations
 * and timers run on the receiver's delivery queue, which also guards the unlocked pool of effects,
 * while the statistics calls touch nothing but the locked state. Configuration has to come before
 * frames flow, since it attaches the pipeline to its receiver, and a halt gives the stages back
 * for good.
 */
#include "pipeline/picture/DisplayPipeline.h"

#include "core/common/Overloaded.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov {

// A loan of one effects value for the length of a scope. The destructor puts it back into the
// pool, so early returns and exceptions cannot lose it. The pool has no lock of its own: leases
// are taken and ended on the pipeline's queue.
class DisplayPipeline::EffectsLease {
public:
    EffectsLease(std::vector<DisplayFlowEffects>& spares, DisplayFlowEffects effects)
        : spares_(&spares), effects_(std::move(effects)) {}
    // With the copies deleted there is no implicit move either, so exactly one destructor returns
    // the value. leaseEffects can still return a lease by value because the temporary is built
    // directly in the caller's variable.
    EffectsLease(const EffectsLease&) = delete;
    EffectsLease& operator=(const EffectsLease&) = delete;
    ~EffectsLease() {
        // Cleared on the way back, not on the way out: the next holder gets an empty value, and
        // pictures or assemblers held by performed steps are let go now instead of lingering in
        // the pool.
        effects_.clear();
        spares_->push_back(std::move(effects_));
    }
    DisplayFlowEffects& operator*() noexcept { return effects_; }
    DisplayFlowEffects* operator->() noexcept { return &effects_; }

private:
    // Points into the pipeline, so a lease must end before the pipeline does.
    std::vector<DisplayFlowEffects>* spares_;
    DisplayFlowEffects effects_;
};

namespace {

/// Nesting deeper than this (a failed tile preparation inside a configuration) makes new effects.
constexpr std::size_t keptEffects = 4;
/// Enough for the longest step list of one tile-state step, so steady frames never grow it.
constexpr std::size_t keptSteps = 8;

/// The stages a sample's assembler left unstamped take the pipeline's own stamps of the frame.
void fillMissingStamps(FrameStageStamps& stamps, const FrameStageStamps& from) {
    // The index is cast straight to a stage, which relies on the enumerators being numbered from
    // zero without gaps. A stamp the assembler set wins; the pipeline's own stamp fills a hole and
    // is never used to overwrite.
    for (std::size_t index = 0; index < EnumTokens<FrameStage>::tokens.size(); ++index) {
        const auto stage = static_cast<FrameStage>(index);
        if (!stamps[stage] && from[stage]) {
            stamps[stage] = from[stage];
        }
    }
}

/// Steps that finish or abandon a frame the assembler holds open.
bool finishesAFrame(const DisplayTileSteps& steps) {
    // These are the two steps for which performStep calls endFrame on the frame assembler. A new
    // header must not be admitted while one of them is still to be performed.
    return std::any_of(steps.begin(), steps.end(), [](const DisplayTileStep& step) {
        return std::holds_alternative<DisplayTileStep::Present>(step.value) ||
               std::holds_alternative<DisplayTileStep::Abandon>(step.value);
    });
}

} // namespace

// Creation takes two phases because start needs weak_from_this, which yields nothing until a
// shared pointer owns the object. Calling start from the constructor would give the timers a dead
// reference.
std::shared_ptr<DisplayPipeline> DisplayPipeline::make(std::shared_ptr<FrameReceiver> receiver,
                                                       std::shared_ptr<FrameAssembler> assembler,
                                                       std::shared_ptr<FramePresenter> presenter,
                                                       PipelineEnvironment environment,
                                                       std::unique_ptr<DisplayPipelineOutput> output,
                                                       std::optional<DisplayTileParts> tiles) {
    auto pipeline = std::make_shared<DisplayPipeline>(Private{}, std::move(receiver), std::move(assembler),
                                                      std::move(presenter), environment, std::move(output),
                                                      std::move(tiles));
    pipeline->start();
    return pipeline;
}

// Members are initialized in the order the class declares them, not the order written here. The
// receiver and assembler are copied into their members and then moved into state_, so state_ has
// to be declared after queue_, receiver_ and assembler_, or those would read moved-from pointers.
DisplayPipeline::DisplayPipeline(Private, std::shared_ptr<FrameReceiver> receiver,
                                 std::shared_ptr<FrameAssembler> assembler, std::shared_ptr<FramePresenter> presenter,
                                 PipelineEnvironment environment, std::unique_ptr<DisplayPipelineOutput> output,
                                 std::optional<DisplayTileParts> tiles)
    : queue_(receiver->deliveryQueue()), receiver_(receiver), assembler_(assembler), presenter_(std::move(presenter)),
      overlay_(tiles ? tiles->overlay : nullptr), tileAssembler_(tiles ? tiles->assembler : nullptr),
      environment_(environment), output_(std::move(output)),
      state_(DisplayFlowState(DisplayStages{std::move(receiver), std::move(assembler)}, tiles, environment.clock->now())),
      hasTiles_(tiles.has_value()), tileTap_(std::make_shared<TileBodyTap>()) {
    // The record exists when there are both tiles and a tap; recordOverlayTap takes a null record
    // as nothing to do.
    if (hasTiles_ && environment_.tap != nullptr) {
        overlayTap_ = std::make_unique<LockedValue<OverlayTapRecord>>(OverlayTapRecord{});
    }
    // Room for eight values although four are made: leases nested deeper than four create new
    // ones, and these join the pool when they end. Up to eight can come back without the vector
    // reallocating inside a lease's destructor.
    spareEffects_.reserve(keptEffects * 2);
    for (std::size_t index = 0; index < keptEffects; ++index) {
        DisplayFlowEffects effects;
        effects.steps.reserve(keptSteps);
        spareEffects_.push_back(std::move(effects));
    }
}

DisplayPipeline::~DisplayPipeline() = default;

// The timers belong to the pipeline, so their handlers hold it weakly; a strong reference would
// make a cycle that keeps both alive. A handler that runs after the last holder is gone finds
// nothing to lock and does nothing.
void DisplayPipeline::start() {
    const std::weak_ptr<DisplayPipeline> weak = weak_from_this();
    pictureCheck_ = environment_.timers->makeTimer(queue_, [weak] {
        if (const auto pipeline = weak.lock()) {
            pipeline->pictureCheckFired();
        }
    });
    if (hasTiles_) {
        holdTimer_ = environment_.timers->makeTimer(queue_, [weak] {
            if (const auto pipeline = weak.lock()) {
                pipeline->holdTimerFired();
            }
        });
    }
}

// Takes the value returned last. An empty pool is no failure: a fresh value is made, which costs
// an allocation once steps are added, and the pool is larger by one afterwards.
DisplayPipeline::EffectsLease DisplayPipeline::leaseEffects() {
    if (spareEffects_.empty()) {
        return EffectsLease(spareEffects_, DisplayFlowEffects{});
    }
    DisplayFlowEffects taken = std::move(spareEffects_.back());
    spareEffects_.pop_back();
    return EffectsLease(spareEffects_, std::move(taken));
}

// MARK: queued operations

void DisplayPipeline::configure(const StreamProfile& profile, CaptureGeneration generation) {
    // The handler owns a reference to the pipeline, so letting go of the pipeline right after this
    // call does not lose the configuration.
    asio::post(queue_, [self = shared_from_this(), profile, generation] { self->applyConfiguration(profile, generation); });
}

// Applies the state's answer in a fixed order: the frame in progress is abandoned before the
// assembler is prepared anew, and attaching comes last. The one instant read at the start also
// dates the end of the preparation, however long that took.
void DisplayPipeline::applyConfiguration(const StreamProfile& profile, CaptureGeneration generation) {
    const MonotonicInstant at = now();
    auto configuration =
        state_.withLock([&](DisplayFlowState& state) { return state.configure(profile, generation, at); });
    if (!configuration) {
        return;
    }
    configuration->pictureCheck.apply(pictureCheck_.get());
    if (configuration->abandonsFrame) {
        configuration->stages.assembler->endFrame(FrameEnd::abandoned);
    }
    perform(configuration->tileEffects);
    if (configuration->prepares) {
        // The assembler reports failure by throwing. It is turned into an optional so that success
        // and failure reach preparationFinished by the same path; an exception of another type is
        // not caught here.
        std::optional<FrameAssemblyFailure> failure;
        try {
            configuration->stages.assembler->prepare(profile, generation);
        } catch (const FrameAssemblyFailure& thrown) {
            failure = thrown;
        }
        auto effects = leaseEffects();
        state_.withLock([&](DisplayFlowState& state) { state.preparationFinished(failure, at, *effects); });
        perform(*effects);
    }
    if (configuration->attaches) {
        // The receiver is attached after the presenter and decoder, so that frames it starts to
        // deliver find both already answering to this pipeline.
        presenter_->attach(queue_, weak_from_this());
        if (FrameDecoder* decoder = configuration->stages.assembler->decoder()) {
            decoder->attach(queue_, weak_from_this());
        }
        configuration->stages.receiver->attach(weak_from_this());
    }
}

void DisplayPipeline::removePicture() {
    asio::post(queue_, [self = shared_from_this()] {
        // The shared pointer copied out under the lock keeps the assembler alive while its decoder
        // is reset outside the lock. Without stages the decoder is skipped, but the presenter is
        // still flushed.
        const auto assembler = self->state_.withLock(
            [](DisplayFlowState& state) { return state.stages ? state.stages->assembler : nullptr; });
        if (assembler) {
            if (FrameDecoder* decoder = assembler->decoder()) {
                decoder->reset();
            }
        }
        self->presenter_->flush(true);
    });
}

void DisplayPipeline::stop(std::shared_ptr<DisplayPipeline> handingOverTo) {
    asio::post(queue_, [self = shared_from_this(), successor = std::move(handingOverTo)] { self->halt(successor, true); });
}

// Shared by a requested stop and by a closed connection. Just the stop closes the receiver and
// hands over to a successor; after a closure there is nothing left to close.
void DisplayPipeline::halt(const std::shared_ptr<DisplayPipeline>& successor, bool stopping) {
    if (hasTiles_) {
        // The tile state's closing steps go first, because performStep needs tileAssembler_, which
        // is released at the end of this method. The tile state lets go of its own assembler under
        // a second lock, after those steps have run.
        auto effects = leaseEffects();
        state_.withLock([&](DisplayFlowState& state) {
            if (state.tiles) {
                state.tiles->stop(effects->steps);
            }
        });
        perform(*effects);
        state_.withLock([](DisplayFlowState& state) {
            if (state.tiles) {
                state.tiles->assembler.reset();
            }
        });
        // A receiver still inside a tile update writes the rest of it into the tap, which keeps
        // the sink's tile assembler: the tap is the receiver's alone from now on, so both go when
        // it lets go of it (its end of that update is not routed to a halted pipeline).
        tileTap_.reset();
    }
    // The state hands its stages over under the lock, and the calls into them are made outside it.
    // No stages in the answer means there is no frame to abandon, decoder to reset or receiver to
    // close.
    const DisplayFlowState::Halt halted = state_.withLock([](DisplayFlowState& state) { return state.halt(); });
    if (halted.stages) {
        if (halted.hadFrameInProgress) {
            halted.stages->assembler->endFrame(FrameEnd::abandoned);
        }
        if (FrameDecoder* decoder = halted.stages->assembler->decoder()) {
            decoder->reset();
        }
    }
    TimerRequest::cancel().apply(pictureCheck_.get());
    if (stopping && halted.stages) {
        halted.stages->receiver->close();
    }
    // Two pipelines' states are touched here, but one after the other: this pipeline's lock is
    // already released when the successor's is taken, so the two cannot wait for each other.
    if (stopping && successor) {
        successor->state_.withLock([&](DisplayFlowState& state) { state.takeOver(halted); });
    }
    // A halted pipeline never runs again: what it assembled with (surfaces, decoder, tile store) is
    // given back now rather than when the last holder of the pipeline lets go. The picture on screen
    // keeps its own buffer.
    receiver_.reset();
    assembler_.reset();
    // Tile steps, headers and ends can still arrive after a halt, which is why the methods that
    // use this pointer test it for null each time.
    tileAssembler_.reset();
}

void DisplayPipeline::resizeOverlay(PixelSize toStageTile) {
    asio::post(queue_, [self = shared_from_this(), toStageTile] {
        // The lease is taken inside the handler and not by the caller, since the pool belongs to
        // the queue.
        auto effects = self->leaseEffects();
        self->state_.withLock([&](DisplayFlowState& state) { state.resizeOverlay(toStageTile, *effects); });
        self->perform(*effects);
    });
}

// MARK: caller's thread

void DisplayPipeline::updateClockOffset(const std::optional<ClockOffsetEstimate>& estimate) {
    // Called from outside the queue, so this and the window calls below stay within the locked
    // state: they lease no effects and touch no timer.
    state_.withLock([&](DisplayFlowState& state) { state.clockOffset = estimate; });
}

void DisplayPipeline::recordCursor(const CursorSample& sample) {
    state_.withLock([&](DisplayFlowState& state) { state.recordCursor(sample); });
}

DisplayStatistics DisplayPipeline::closeStatisticsWindow(LinkKind link, const ProcessResources& resources) {
    const MonotonicInstant at = now();
    return state_.withLock([&](DisplayFlowState& state) { return state.closeStatisticsWindow(at, link, resources); });
}

ReceivedFrameTally DisplayPipeline::closeTallyWindow() {
    return state_.withLock([](DisplayFlowState& state) { return state.closeTallyWindow(); });
}

// No value means the pipeline has no tile overlay, which differs from a window in which nothing
// was counted.
std::optional<DisplayTileStatistics> DisplayPipeline::closeTileWindow() {
    return state_.withLock([](DisplayFlowState& state) -> std::optional<DisplayTileStatistics> {
        if (!state.tiles) {
            return std::nullopt;
        }
        return state.tiles->window.close();
    });
}

DisplayFlowState::Phase DisplayPipeline::phase() const {
    return state_.withLock([](const DisplayFlowState& state) { return state.phase; });
}

// MARK: effects

void DisplayPipeline::perform(DisplayFlowEffects& effects) {
    // Must be called without the state lock, since steps may take it again. The event is reported
    // after the steps, so the output hears of it once they are done. A step may run a nested
    // perform, which sets the picture check first; the outer request, when there is one, comes
    // later and has the last word.
    if (effects.log) {
        environment_.log->record(*effects.log);
    }
    performSteps(effects.steps);
    if (effects.event) {
        report(*effects.event);
    }
    if (effects.completed && environment_.tap != nullptr) {
        environment_.tap->observe(TappedFrame{TappedFrame::Completed{effects.completed->sequence, effects.completed->stamps}});
    }
    // Unchanged leaves a running timer as it is, unlike a cancel request, which stops it.
    if (effects.pictureCheck != TimerRequest::unchanged()) {
        effects.pictureCheck.apply(pictureCheck_.get());
    }
}

// Steps run in list order and their pictures are moved out, so a list can be performed once. Work
// that arises meanwhile goes into another lease and does not alter the list being walked.
void DisplayPipeline::performSteps(DisplayTileSteps& steps) {
    for (DisplayTileStep& step : steps) {
        performStep(step);
    }
}

void DisplayPipeline::performStep(DisplayTileStep& step) {
    std::visit(Overloaded{
                   [&](DisplayTileStep::Prepare& prepare) {
                       if (!tileAssembler_) {
                           return;
                       }
                       try {
                           tileAssembler_->prepare(prepare.stream, queue_, weak_from_this());
                       } catch (const TileAssemblyFailure& failure) {
                           // The caller's effects are still being walked, so the failure needs a
                           // value of its own. This is the nesting the pool's spare values are
                           // kept for.
                           auto effects = leaseEffects();
                           state_.withLock([&](DisplayFlowState& state) { state.tilePreparationFailed(failure, *effects); });
                           perform(*effects);
                       }
                   },
                   [&](DisplayTileStep::Invalidate& invalidate) {
                       if (tileAssembler_) {
                           tileAssembler_->invalidate(invalidate.tiles, invalidate.video);
                       }
                   },
                   [&](DisplayTileStep::Resize& resize) {
                       if (tileAssembler_) {
                           tileAssembler_->resize(resize.size);
                       }
                   },
                   [&](DisplayTileStep::Show& show) {
                       // The tap comes before the overlay because presenting moves the picture
                       // away.
                       recordOverlayTap(show.picture);
                       if (overlay_) {
                           overlay_->present(std::move(show.picture));
                       }
                   },
                   [&](DisplayTileStep::Present& present) {
                       if (present.assembler) {
                           presentFrame(present.frame, *present.assembler, std::move(present.change),
                                        present.notesFirstFrame);
                       }
                   },
                   [&](DisplayTileStep::Abandon& abandon) {
                       if (abandon.assembler) {
                           abandon.assembler->endFrame(FrameEnd::abandoned);
                       }
                   },
                   [&](DisplayTileStep::HoldTimer& hold) { hold.request.apply(holdTimer_.get()); },
                   [&](DisplayTileStep::Reset&) {
                       if (tileAssembler_) {
                           tileAssembler_->reset();
                       }
                   },
                   [&](DisplayTileStep::Close&) {
                       if (tileAssembler_) {
                           tileAssembler_->close();
                       }
                   },
               },
               step.value);
}

void DisplayPipeline::report(const DisplayPipelineEvent& event) {
    if (output_) {
        output_->displayPipelineDidReport(event);
    }
}

// Ends the assembler's open frame and sends the outcome on. A failure goes to refuse; a sample is
// stamped, noted and tapped, then decoded or shown. The overlay change follows the frame on each
// of these routes, so it is not lost when the video part fails.
void DisplayPipeline::presentFrame(const FrameInProgress& frame, FrameAssembler& assembler,
                                   std::optional<OverlayPicture> change, bool notesFirstFrame) {
    FrameAssemblyResult result = assembler.endFrame(FrameEnd::complete);
    if (auto* failure = std::get_if<FrameAssemblyFailure>(&result)) {
        refuse(*failure, std::move(change));
        return;
    }
    DisplaySample& sample = std::get<DisplaySample>(result);
    fillMissingStamps(sample.stamps, frame.stamps);
    // Once the generation's first frame is confirmed (known under the end's lock, and changed only on
    // this queue) there is nothing to note, and the frame's end costs that one lock.
    if (notesFirstFrame) {
        state_.withLock([&](DisplayFlowState& state) { state.noteFirstFrame(sample); });
    }
    // Observed here because the sample is moved away below; a compressed sample is therefore
    // tapped in its undecoded form.
    if (environment_.tap != nullptr) {
        environment_.tap->observe(TappedFrame{TappedFrame::Assembled{sample, TappedStream(this)}});
    }
    // A compressed sample is decoded before it is shown, tiles or not: the presenters here draw
    // only decoded pictures. The overlay change travels with it through the decoder.
    if (FrameDecoder* decoder = assembler.decoder(); decoder != nullptr && !sample.holdsPicture()) {
        // The outcome comes back through frameDecoderDidFinish, which carries on with show or
        // refuse. A sample that already holds a picture, or an assembler without a decoder, goes
        // to show directly.
        decoder->decode(std::move(sample), std::move(change));
        return;
    }
    show(std::move(sample), std::move(change));
}

// A change and its video sample are given to the overlay in one call, so that they stay paired.
// With no change the sample goes to the presenter alone, and a change without an overlay to draw
// it is dropped.
void DisplayPipeline::show(DisplaySample sample, std::optional<OverlayPicture> change) {
    if (change && overlay_) {
        recordOverlayTap(change);
        overlay_->present(std::move(*change), std::move(sample));
        return;
    }
    presenter_->present(std::move(sample));
}

void DisplayPipeline::refuse(const FrameAssemblyFailure& failure, std::optional<OverlayPicture> change) {
    const MonotonicInstant at = now();
    {
        // The extra scope returns the lease before the overlay is presented below.
        auto effects = leaseEffects();
        state_.withLock([&](DisplayFlowState& state) { state.assemblyFailed(failure, at, *effects); });
        perform(*effects);
    }
    // The overlay change was meant to appear with the video frame that failed. It is shown without
    // it, so the overlay does not fall behind because of a video failure.
    if (change) {
        recordOverlayTap(change);
        if (overlay_) {
            overlay_->present(std::move(change));
        }
    }
}

void DisplayPipeline::recordOverlayTap(const std::optional<OverlayPicture>& picture) {
    if (environment_.tap == nullptr || !overlayTap_) {
        return;
    }
    // The record folds each change into what came before, so the tap receives the whole overlay
    // and not just the change. It has a lock separate from the state's, released before the tap is
    // called.
    ComposedOverlay whole = overlayTap_->withLock([&](OverlayTapRecord& record) { return record.apply(picture); });
    environment_.tap->observe(TappedFrame{TappedFrame::OverlayComposed{std::move(whole), TappedStream(this)}});
}

// MARK: timers

void DisplayPipeline::pictureCheckFired() {
    const MonotonicInstant at = now();
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) { state.pictureCheckDue(at, *effects); });
    perform(*effects);
}

// Ends the hold when no other event did so first. A frame that was waiting comes out as steps and
// is presented through performStep like any other.
void DisplayPipeline::holdTimerFired() {
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) {
        if (state.tiles) {
            state.tiles->endHold(false, effects->steps);
        }
    });
    perform(*effects);
}

// MARK: receiving frames

std::shared_ptr<FrameBodySink> DisplayPipeline::frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) {
    // Tile updates share the receiver with video frames and are told apart by the header's
    // content. On both routes a null sink means that the body is dropped.
    if (header.content.as<wire::WireTileUpdate>() != nullptr) {
        return tileSinkFor(header);
    }
    // One lock a header: the frame is recorded as accepted before the assembler answers, and only
    // a refusal (which is recorded under a lock anyway) takes that back.
    const MonotonicInstant at = now();
    // Stays empty until the header has been weighed, in one of two places. Say frame 7 is held
    // when the header of frame 8 arrives: the steps finish 7, so admission is skipped under the
    // first lock, 7 is assembled by perform, and 8 is admitted under a second lock. With nothing
    // held, the first lock does both.
    std::optional<FrameAdmission> admitted;
    if (hasTiles_) {
        auto effects = leaseEffects();
        state_.withLock([&](DisplayFlowState& state) {
            if (state.phase == DisplayFlowState::Phase::running && state.tiles) {
                state.tiles->videoHeaderArrived(header, effects->steps);
            }
            // A held frame this header releases is finished first, and its assembly may change
            // what the admission weighs (a failure makes it await a stand-alone frame).
            if (!finishesAFrame(effects->steps)) {
                admitted = state.admitFrame(header, at);
            }
        });
        perform(*effects);
    }
    // Reached without tiles, or when the steps above finished a held frame. An admission already
    // made must not be repeated, as it records the frame as being received.
    if (!admitted) {
        admitted = state_.withLock([&](DisplayFlowState& state) { return state.admitFrame(header, at); });
    }
    FrameAdmission& admission = *admitted;
    if (!admission.assembler) {
        return nullptr;
    }
    const FrameAssemblyStart start = admission.assembler->beginFrame(header);
    // The answer is either a sink or a refusal; the unconditional get further down relies on there
    // being no third case.
    if (FrameBodySink* const* sink = std::get_if<FrameBodySink*>(&start)) {
        // The assembler keeps its sinks, the retired one too: sharing it keeps the sink whole
        // until the receiver is done with the frame, even if this pipeline halts meanwhile.
        return std::shared_ptr<FrameBodySink>(std::move(admission.assembler), *sink);
    }
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) {
        state.admissionRefused(admission, std::get<FrameRefusal>(start), header.captureGeneration, at, *effects);
    });
    perform(*effects);
    return nullptr;
}

std::shared_ptr<FrameBodySink> DisplayPipeline::tileSinkFor(const wire::FrameHeader& header) {
    // The tap is created even for a pipeline without tiles, so it is the missing tile assembler
    // that turns those away. After a halt both are gone.
    if (!tileAssembler_ || !tileTap_) {
        return nullptr;
    }
    // One lock a tile update's header, as for a picture's: the update is recorded as accepted
    // before the tile assembler answers, and only a refusal takes that back.
    const bool available = state_.withLock([&](DisplayFlowState& state) {
        if (state.phase != DisplayFlowState::Phase::running || !state.tiles || !state.tiles->stream) {
            return false;
        }
        // Replaces the record of an earlier update. It starts out accepted and is corrected below
        // if the tile assembler refuses.
        state.tiles->tileFrame = DisplayTileState::TileFrame{header, tileTap_, true};
        return true;
    });
    if (!available) {
        return nullptr;
    }
    const TileAssemblyStart start = tileAssembler_->beginTiles(header);
    FrameBodySink* const* inner = std::get_if<FrameBodySink*>(&start);
    // One tap serves successive updates, so it has to be pointed at this update's sink before it
    // is handed out. A refused update still gets the tap, without an inner sink behind it.
    tileTap_->rearm(inner != nullptr ? *inner : nullptr, tileAssembler_);
    if (inner == nullptr) {
        // The lock was released while the tile assembler answered, so the record is looked up
        // again and not assumed to be there. With the flag false, tileEnded does not end an update
        // the assembler never began.
        state_.withLock([](DisplayFlowState& state) {
            if (state.tiles && state.tiles->tileFrame) {
                state.tiles->tileFrame->isAccepted = false;
            }
        });
    }
    return tileTap_;
}

void DisplayPipeline::frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) {
    if (header.content.as<wire::WireTileUpdate>() != nullptr) {
        tileEnded(header, end);
        return;
    }
    const MonotonicInstant at = now();
    if (hasTiles_) {
        tiledVideoEnded(header, end, at);
        return;
    }
    // Without tiles no steps are needed: the decision is taken under the lock and carried out
    // directly from the variant, with no lease.
    FrameEnding ending = state_.withLock([&](DisplayFlowState& state) { return state.endFrame(header, end, at); });
    std::visit(Overloaded{
                   [&](FrameEnding::Assemble& assemble) {
                       presentFrame(assemble.frame, *assemble.assembler, std::nullopt, assemble.notesFirstFrame);
                   },
                   // The assembler gives back what the frame held; its answer (no sample) is dropped.
                   [](FrameEnding::Abandon& abandon) { abandon.assembler->endFrame(FrameEnd::abandoned); },
                   [](FrameEnding::Ignore&) {},
               },
               ending.value);
}

void DisplayPipeline::tiledVideoEnded(const wire::FrameHeader& header, FrameEnd end, MonotonicInstant at) {
    // The frame's end and what it means for its overlay are decided under the one lock; the frame
    // is then abandoned, or presented (now or after its hold) by the steps.
    auto effects = leaseEffects();
    std::shared_ptr<FrameAssembler> abandoning = state_.withLock([&](DisplayFlowState& state) {
        FrameEnding ending = state.endFrame(header, end, at);
        if (auto* assemble = std::get_if<FrameEnding::Assemble>(&ending.value)) {
            // Marks where this frame's steps begin, so that the flag set below goes to Present
            // steps added from here on.
            const std::size_t before = effects->steps.size();
            if (state.tiles) {
                state.tiles->videoFinished(assemble->frame, assemble->assembler, effects->steps);
            } else {
                effects->steps.push_back(
                    DisplayTileStep{DisplayTileStep::Present{assemble->frame, assemble->assembler, std::nullopt}});
            }
            // videoFinished is not given notesFirstFrame, so the flag is copied onto the Present
            // steps afterwards. The step pushed by the branch without tiles gets its flag here as
            // well.
            for (std::size_t index = before; index < effects->steps.size(); ++index) {
                if (auto* present = std::get_if<DisplayTileStep::Present>(&effects->steps[index].value)) {
                    present->notesFirstFrame = assemble->notesFirstFrame;
                }
            }
        }
        // Depends on how the frame ended, not on what endFrame answered: the tile state is told of
        // an abandoned frame even when the ending is Ignore.
        if (end == FrameEnd::abandoned && state.tiles) {
            state.tiles->videoAbandoned(effects->steps);
        }
        auto* abandon = std::get_if<FrameEnding::Abandon>(&ending.value);
        return abandon != nullptr ? std::move(abandon->assembler) : nullptr;
    });
    // Done before the steps are performed, so that they do not find the abandoned frame still open
    // in the assembler.
    if (abandoning) {
        // The assembler gives back what the frame held; its answer (no sample) is dropped.
        abandoning->endFrame(FrameEnd::abandoned);
    }
    perform(*effects);
}

// An abandoned update is forgotten, and the tile assembler is told just when it had accepted the
// update. A complete one is counted, and tileFinished decides whether it is composed and whether a
// receipt is reported.
void DisplayPipeline::tileEnded(const wire::FrameHeader& header, FrameEnd end) {
    if (end == FrameEnd::abandoned) {
        const bool accepted = state_.withLock([](DisplayFlowState& state) {
            if (!state.tiles || !state.tiles->tileFrame) {
                return false;
            }
            // The flag is read before the record is reset, within the same lock; afterwards
            // nothing would tell whether the assembler had begun the update.
            const bool wasAccepted = state.tiles->tileFrame->isAccepted;
            state.tiles->tileFrame.reset();
            return wasAccepted;
        });
        if (accepted && tileAssembler_) {
            tileAssembler_->endTiles(FrameEnd::abandoned);
        }
        return;
    }
    const DisplayTileState::TileFinish finish = state_.withLock([&](DisplayFlowState& state) {
        if (!state.tiles) {
            return DisplayTileState::TileFinish{};
        }
        state.tileUpdateReceived(header);
        return state.tiles->tileFinished(header);
    });
    if (finish.composes && tileAssembler_) {
        tileAssembler_->endTiles(FrameEnd::complete);
    }
    // The receipt is reported after the tile assembler has been told of the end, outside the lock.
    if (finish.receipt) {
        report(*finish.receipt);
    }
}

void DisplayPipeline::frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) {
    // Read before halt, which ends the live phase. A pipeline that was already stopped, for
    // example one whose own stop closed the receiver, does not report the closure as an event.
    const bool wasLive = state_.withLock([](const DisplayFlowState& state) { return state.phase != DisplayFlowState::Phase::stopped; });
    halt(nullptr, false);
    if (wasLive) {
        report(DisplayPipelineEvent::streamClosed(cause));
    }
}

// MARK: presenting

void DisplayPipeline::framePresenterDidPresent(FramePresenter&, const PresentedFrame& frame) {
    const MonotonicInstant at = now();
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) { state.presented(frame, at, *effects); });
    perform(*effects);
}

void DisplayPipeline::framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery recovery) {
    const MonotonicInstant at = now();
    {
        auto effects = leaseEffects();
        state_.withLock([&](DisplayFlowState& state) { state.presenterNeedsFreshPicture(recovery, at, *effects); });
        perform(*effects);
    }
    // The state's recovery effects are performed for each kind of request, and a failed retry is
    // reported on top of them. The scope above has returned its lease by then.
    if (recovery == PresenterRecovery::retryFailed) {
        report(DisplayPipelineEvent::pictureFailed());
    }
}

// Takes up where presentFrame handed the sample to the decoder. Noting the first frame and the
// assembled tap happened before decoding and are not repeated here.
void DisplayPipeline::frameDecoderDidFinish(FrameDecoder&, FrameAssemblyResult result,
                                            std::optional<OverlayPicture> pairedWith) {
    if (auto* failure = std::get_if<FrameAssemblyFailure>(&result)) {
        refuse(*failure, std::move(pairedWith));
        return;
    }
    show(std::move(std::get<DisplaySample>(result)), std::move(pairedWith));
}

// MARK: tile overlay

void DisplayPipeline::tileAssemblerDidCompose(TileAssembler&, const OverlayPicture& picture) {
    const MonotonicInstant at = now();
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) { state.overlayComposed(picture, at, *effects); });
    perform(*effects);
}

void DisplayPipeline::tileAssemblerDidPrepare(TileAssembler&, const OverlayPicture& picture,
                                              FrameSequenceNumber forVideo) {
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) {
        // A change can be ready after the stream has been configured anew. If it was prepared for
        // generation 4 and the stream is now at 5, it is ignored: the steps stay empty and perform
        // does nothing.
        if (state.phase == DisplayFlowState::Phase::running && state.tiles && state.tiles->stream &&
            state.tiles->stream->generation == picture.generation) {
            state.tiles->changePrepared(picture, forVideo, effects->steps);
        }
    });
    perform(*effects);
}

void DisplayPipeline::tileAssemblerDidFail(TileAssembler&, const TileAssemblyFailure& failure) {
    const MonotonicInstant at = now();
    auto effects = leaseEffects();
    state_.withLock([&](DisplayFlowState& state) { state.overlayFailed(failure, at, *effects); });
    perform(*effects);
}

} // namespace ov
