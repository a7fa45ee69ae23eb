/*
 * Decides for a screen capture whether it is encoded now, waits behind a replay timer or is left
 * alone, and follows an encode until its send is over. A capture passes the capacity and rate
 * checks in a fixed order. An admitted one leaves with a ticket, and that ticket comes back on
 * completion to settle whether the result may be sent. Encodes and sends, video and tiles alike,
 * draw on one shared send limit. Generations and an encoder epoch tell late reports from current
 * ones, so the caller must return tickets and connection generations unchanged. The newest capture
 * is kept after encoding so that it can be encoded again.
 */
#pragma once

#include "computer/core/stream/FrameLimiter.h"
#include "computer/core/stream/FrameTally.h"
#include "computer/core/stream/LinkPace.h"
#include "computer/core/stream/PipelineGenerations.h"
#include "core/common/EnumTokens.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/session/ConnectionLiveness.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace ov {

enum class SkipReason { encoderBusy, linkBusy, rateLimited, awaitingTiles };
template <>
struct EnumTokens<SkipReason> {
    static constexpr std::array<std::string_view, 4> tokens{"encoderBusy", "linkBusy", "rateLimited", "awaitingTiles"};
};
// Waiting for tiles counts as a capacity limit too; only the frame rate limit does not.
constexpr bool isCapacityLimit(SkipReason reason) noexcept { return reason != SkipReason::rateLimited; }

/// The last captured frame was skipped and is still the newest.
struct PendingSkip {
    SkipReason reason = SkipReason::encoderBusy;
    // Set only for a linkBusy skip where sends alone fill the send limit. It lets a later capture
    // carry on the same wait instead of opening a new one.
    std::optional<LinkSlot> slotBehindLink;
    friend bool operator==(const PendingSkip&, const PendingSkip&) = default;
};

/// Handed out with every encode and given back when it finishes.
struct EncodeTicket {
    GenerationStamp generations;
    // Compared with the current epoch on return, so a ticket from a replaced encoder neither frees
    // a slot nor gets its frame sent.
    std::int64_t encoderEpoch = 0;
    // Takes over the pending stand-alone need when the encode starts. If the result is discarded,
    // encodeFinished() puts the need back.
    bool standsAlone = false;
    bool isReplay = false;
    // Rises by one with each started encode and is what firstSendableTicket_ is compared with.
    std::int64_t index = 0;
    MonotonicInstant startedAt;
    friend bool operator==(const EncodeTicket&, const EncodeTicket&) = default;
};

template <class Frame>
struct CompressedAdmissionDecision {
    struct Encode {
        Frame frame;
        EncodeTicket ticket;
        friend bool operator==(const Encode&, const Encode&) = default;
    };
    struct ArmReplay {
        TimeSpan after;
        friend bool operator==(const ArmReplay&, const ArmReplay&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    // Idle comes first, so a default-constructed decision is idle.
    std::variant<Idle, Encode, ArmReplay> value;

    static CompressedAdmissionDecision encode(Frame frame, EncodeTicket ticket) {
        return {Encode{std::move(frame), ticket}};
    }
    static CompressedAdmissionDecision armReplay(TimeSpan after) { return {ArmReplay{after}}; }
    static CompressedAdmissionDecision idle() { return {Idle{}}; }

    bool isIdle() const noexcept { return std::holds_alternative<Idle>(value); }
    // The pointer refers into this decision and is valid only while the decision lives and keeps
    // its value. It is null unless the decision is to encode.
    const Frame* frame() const noexcept {
        const auto* encode = std::get_if<Encode>(&value);
        return encode ? &encode->frame : nullptr;
    }
    std::optional<EncodeTicket> ticket() const noexcept {
        const auto* encode = std::get_if<Encode>(&value);
        return encode ? std::optional(encode->ticket) : std::nullopt;
    }
    std::optional<TimeSpan> replayAfter() const noexcept {
        const auto* arm = std::get_if<ArmReplay>(&value);
        return arm ? std::optional(arm->after) : std::nullopt;
    }

    friend bool operator==(const CompressedAdmissionDecision&, const CompressedAdmissionDecision&) = default;
};

/// What to do with a finished encode: send it on a connection, arm the replay timer, both or neither.
struct EncodedFrameDisposition {
    // When set, the send has already been counted in flight. The caller has to hand this same
    // generation to sendFinished() to free the slot.
    std::optional<ConnectionGeneration> connection;
    std::optional<TimeSpan> replayAfter;

    bool sends() const noexcept { return connection.has_value(); }
    static EncodedFrameDisposition discard(std::optional<TimeSpan> replayAfter) { return {std::nullopt, replayAfter}; }
    friend bool operator==(const EncodedFrameDisposition&, const EncodedFrameDisposition&) = default;
};

// Unavailable covers a closed gate, a hold and the lack of a current frame. Busy means that a
// video encode or send is still under way; tile work does not count.
enum class StillFrameReadiness { ready, busy, unavailable };
template <>
struct EnumTokens<StillFrameReadiness> {
    static constexpr std::array<std::string_view, 3> tokens{"ready", "busy", "unavailable"};
};

/// The display's acknowledgement of a tile chunk, awaited before the next one goes out.
struct TileReceiptCredit {
    struct AwaitedReceipt {
        CaptureGeneration generation;
        FrameSequenceNumber sequence;
        MonotonicInstant sentAt;
        friend bool operator==(const AwaitedReceipt&, const AwaitedReceipt&) = default;
    };
    std::optional<AwaitedReceipt> awaited;

    bool isAvailable() const noexcept { return !awaited; }
    // Overwrites a receipt that is still awaited, so the earlier chunk can no longer be confirmed.
    void chunkSent(CaptureGeneration generation, FrameSequenceNumber sequence, MonotonicInstant at) noexcept {
        awaited = AwaitedReceipt{generation, sequence, at};
    }
    // Both generation and sequence must match. A duplicate, late or foreign receipt returns false
    // and leaves the awaited one in place.
    bool received(CaptureGeneration generation, FrameSequenceNumber sequence) noexcept {
        if (!awaited || awaited->generation != generation || awaited->sequence != sequence) {
            return false;
        }
        awaited.reset();
        return true;
    }
    // A wait of exactly the limit is not yet overdue, and with nothing awaited the answer is
    // false.
    bool isOverdue(MonotonicInstant at, TimeSpan limit) const noexcept {
        return awaited && at - awaited->sentAt > limit;
    }
    void reset() noexcept { awaited.reset(); }

    friend bool operator==(const TileReceiptCredit&, const TileReceiptCredit&) = default;
};

/// Tile work running beside the video stream.
struct CompressedTileSlots {
    static constexpr std::int64_t encodeLimit = 1;
    // Shared by video and tiles. With a last frame held and one video encode running, video takes
    // 2, which leaves 4 for tiles.
    static constexpr std::int64_t leaseLimit = 6;

    std::int64_t encodesInFlight = 0;
    std::int64_t sendsInFlight = 0;
    std::int64_t leasesHeld = 0;
    TileReceiptCredit receipt;
    // True once a stand-alone video frame has been passed on for sending since the last restart of
    // the tile chain. Tile encodes are refused until then.
    bool standAloneHanded = false;

    friend bool operator==(const CompressedTileSlots&, const CompressedTileSlots&) = default;
};

/// What the tile planner works from.
struct TileSlotFacts {
    bool admits = false;
    bool standAloneHanded = false;
    bool owesVideo = false;
    // Has a value only while a skipped capture is pending, and then equals newestCapture.
    std::optional<FrameSequenceNumber> waitingVideo;
    std::optional<FrameSequenceNumber> newestCapture;
    std::int64_t videoEncodesInFlight = 0;
    bool tileEncodeInFlight = false;
    bool hasFreeSlot = false;
    bool receiptCreditAvailable = false;

    friend bool operator==(const TileSlotFacts&, const TileSlotFacts&) = default;
};

/// The gate between screen capture and a compressed picture stream (and the tile work beside it). For
/// every capture it answers encode, skip (arming a replay) or idle; it tickets encodes, decides whether a
/// finished encode is still worth sending, bounds the encodes and sends in flight, paces frames, replays
/// the last frame when a picture is owed and serves a stand-alone frame after every restart. Pure: the
/// caller passes the instant and performs the decisions. No operation allocates beyond copying the frame.
template <class Frame>
class CompressedFrameAdmission {
public:
    using Decision = CompressedAdmissionDecision<Frame>;
    using Held = HeldFrame<Frame>;

    // Both limits are raised to at least 1. A limit of zero would keep isFree() false for good,
    // and encodeLimit_ is also a divisor in encodeFinished().
    CompressedFrameAdmission(FrameLimiter limiter, std::int64_t sendLimit, std::int64_t encodeLimit,
                             PipelineGenerations generations)
        : encodeLimit_(std::max<std::int64_t>(encodeLimit, 1)), sendLimit_(std::max<std::int64_t>(sendLimit, 1)),
          generations_(generations), limiter_(limiter) {}

    // Read-only state.
    bool admits() const noexcept { return isGateOpen_ && !isHeld_; }
    // Running encodes count against both limits, because each may turn into a send. With an encode
    // limit of 2 and a send limit of 3, one encode and two sends leave nothing free.
    bool isFree() const noexcept { return encodesInFlight_ < encodeLimit_ && inFlight() < sendLimit_; }
    bool isLinkFull() const noexcept { return inFlight() >= sendLimit_; }
    // Hides a frame whose generation is not the current capture generation. The pointer refers
    // into lastCaptured_, so do not keep it across a new capture or a capture restart.
    const Held* currentLastFrame() const noexcept {
        return lastCaptured_ && lastCaptured_->generation == generations_.capture ? &*lastCaptured_ : nullptr;
    }
    StillFrameReadiness stillFrameReadiness() const noexcept {
        if (!admits() || !currentLastFrame()) {
            return StillFrameReadiness::unavailable;
        }
        return encodesInFlight_ != 0 || sendsInFlight_ != 0 ? StillFrameReadiness::busy : StillFrameReadiness::ready;
    }
    // A stand-alone need is owed at once. An ordinary picture is owed only while a replay is armed
    // and no skip is pending, since admitVideo() treats a pending skip by its reason.
    bool owesVideo() const noexcept {
        return admits() && currentLastFrame() && (needsStandAloneFrame_ || (replayDue_ && !pendingSkip_ && owesPicture_));
    }
    // Counts one lease per running encode and one for the held frame, even when an encode is
    // working on that same frame.
    std::int64_t videoLeases() const noexcept { return encodesInFlight_ + (lastCaptured_ ? 1 : 0); }
    bool admitsTileEncode() const noexcept {
        return admits() && tiles_.standAloneHanded && tiles_.encodesInFlight < CompressedTileSlots::encodeLimit &&
               inFlight() < sendLimit_;
    }
    // A negative count is taken as zero, so it cannot make room in the shared limit.
    bool canTakeTileLeases(std::int64_t count) const noexcept {
        return videoLeases() + tiles_.leasesHeld + std::max<std::int64_t>(count, 0) <= CompressedTileSlots::leaseLimit;
    }
    const FrameLimiter& limiter() const noexcept { return limiter_; }
    bool isHeld() const noexcept { return isHeld_; }
    bool isGateOpen() const noexcept { return isGateOpen_; }
    bool needsStandAloneFrame() const noexcept { return needsStandAloneFrame_; }
    std::int64_t encodesInFlight() const noexcept { return encodesInFlight_; }
    std::int64_t sendsInFlight() const noexcept { return sendsInFlight_; }
    std::int64_t encodeLimit() const noexcept { return encodeLimit_; }
    std::int64_t sendLimit() const noexcept { return sendLimit_; }
    const FrameTally& tally() const noexcept { return tally_; }
    const CompressedTileSlots& tiles() const noexcept { return tiles_; }
    const PipelineGenerations& generations() const noexcept { return generations_; }
    std::optional<MonotonicInstant> replayDue() const noexcept { return replayDue_; }
    const std::optional<PendingSkip>& pendingSkip() const noexcept { return pendingSkip_; }
    const LinkPace& linkPace() const noexcept { return linkPace_; }
    std::int64_t encoderEpoch() const noexcept { return encoderEpoch_; }
    bool owesPicture() const noexcept { return owesPicture_; }

    // The order of the checks fixes which skip reason is recorded: encoder, link, rate limit, then
    // tiles. A frame from another capture generation is only tallied and does not replace the held
    // one.
    Decision captured(const Frame& frame, CaptureGeneration generation, MonotonicInstant now, bool awaitingTiles) {
        if (generation != generations_.capture) {
            FrameTally::count(tally_.staleDiscards);
            return Decision::idle();
        }
        FrameTally::count(tally_.captured);
        // Must run before skip() can store a new pending skip, because it takes the old one out
        // and tallies its fate.
        const std::optional<LinkSlot> carried = settlePendingSkip(now);
        lastCaptured_ = Held{frame, generation, false};
        lastCaptureAt_ = now;
        // Set before the gate check, so a frame that arrives while the gate is closed or held
        // still counts as owed.
        owesPicture_ = true;
        if (!admits()) {
            return Decision::idle();
        }
        if (encodesInFlight_ >= encodeLimit_) {
            return skip(SkipReason::encoderBusy, now, std::nullopt);
        }
        if (isLinkFull()) {
            std::optional<LinkSlot> slot;
            // A link slot is kept only when sends alone fill the limit. With a limit of 3, three
            // sends give a slot, while two sends and one encode give none. A slot carried over
            // from the previous skip goes before a new one.
            if (sendsOnly() >= sendLimit_) {
                slot = carried ? carried : linkPace_.slot(now, limiter_);
            }
            return skip(SkipReason::linkBusy, now, slot);
        }
        // Copied before the limiter is asked, because linkPace_ needs its state from before this
        // admission.
        const FrameLimiter before = limiter_;
        if (!limiter_.admits(now)) {
            return skip(SkipReason::rateLimited, now, std::nullopt);
        }
        // A needed stand-alone frame does not wait for tiles, nor does a frame before the tile
        // chain has its stand-alone start. The limiter has already let this frame through, so
        // admitVideo() does not ask it again.
        if (awaitingTiles && !needsStandAloneFrame_ && tiles_.standAloneHanded) {
            return skip(SkipReason::awaitingTiles, now, std::nullopt);
        }
        FrameTally::count(tally_.admittedAtOnce);
        if (linkPace_.admitted(now, carried, before)) {
            FrameTally::count(tally_.lostWaitingForLink);
        }
        return startEncode(frame, false, now);
    }

    // Call once for each ticket, also for failed encodes, or the encoder slot stays taken. The
    // slot is freed first, then the result is either counted as a send or discarded.
    EncodedFrameDisposition encodeFinished(const EncodeTicket& ticket, bool succeeded, MonotonicInstant now) {
        // encoderReplaced() has already zeroed the count, so a late finish from the old encoder
        // must not lower it again.
        const bool sameEncoder = ticket.encoderEpoch == encoderEpoch_;
        if (sameEncoder && encodesInFlight_ > 0) {
            --encodesInFlight_;
            const TimeSpan took = std::max(now - ticket.startedAt, TimeSpan::zero);
            // Encodes overlap, so the time is divided by the encode limit: 20 ms with a limit of 2
            // is reported as 10 ms per frame.
            linkPace_.encoded(TimeSpan(took.nanoseconds() / encodeLimit_), now, limiter_);
        }
        // A lost stand-alone frame makes the tickets issued before its finish unsendable. If
        // ticket 5 stands alone and fails while 6 is running, the first sendable ticket becomes 7
        // and 6 is discarded. Stand-alone tickets are exempt.
        const bool fresh = ticket.standsAlone || ticket.index >= firstSendableTicket_;
        if (succeeded && isGateOpen_ && sameEncoder && !isHeld_ && fresh &&
            generations_.verdict(ticket.generations) == GenerationVerdict::current) {
            // The place freed by the encode passes straight to the send, so the shared total does
            // not drop in between.
            ++sendsInFlight_;
            if (ticket.standsAlone) {
                tiles_.standAloneHanded = true;
            }
            return {generations_.connection, std::nullopt};
        }
        FrameTally::count(tally_.discardedEncodes);
        // startEncode() cleared the need when it issued this ticket. Without restoring it, the
        // next encode would not be marked stand-alone.
        if (ticket.standsAlone) {
            needsStandAloneFrame_ = true;
            restartTileChain();
            firstSendableTicket_ = nextTicketIndex_;
        }
        // The picture did not get out, so it is owed again and the replay timer is armed to retry
        // with the newest frame.
        if (admits() && currentLastFrame()) {
            owesPicture_ = true;
            return EncodedFrameDisposition::discard(armReplayTimer(now));
        }
        return EncodedFrameDisposition::discard(std::nullopt);
    }

    // A report for an earlier connection is ignored, because connectionReplaced() has already
    // zeroed the count and the slot would be freed twice.
    void sendFinished(ConnectionGeneration on) noexcept {
        if (on == generations_.connection && sendsInFlight_ > 0) {
            --sendsInFlight_;
        }
    }
    void tileSendFinished(ConnectionGeneration on) noexcept {
        if (on == generations_.connection && tiles_.sendsInFlight > 0) {
            --tiles_.sendsInFlight;
        }
    }

    // A timer that fires after its replay was cancelled gets idle, so the caller need not stop it.
    // One that fires early is armed for the rest: due at 100 ms and fired at 97 ms gives 3 ms.
    Decision replayTimerFired(MonotonicInstant now) {
        if (!replayDue_) {
            return Decision::idle();
        }
        if (now < *replayDue_) {
            return Decision::armReplay(*replayDue_ - now);
        }
        replayDue_.reset();
        return replayLastFrame(now);
    }

    Decision replayLastFrame(MonotonicInstant now) {
        const Held* last = currentLastFrame();
        if (!admits() || !(owesPicture_ || needsStandAloneFrame_) || !last) {
            return Decision::idle();
        }
        // With no free slot the debt stays and the timer is armed afresh.
        if (!isFree()) {
            return Decision::armReplay(armReplayTimer(now));
        }
        // The limiter is told about a replay but not asked, so a replay goes out regardless of the
        // rate limit yet still counts towards it.
        limiter_.recordAdmission(now);
        // Choose the tally before pendingSkip_ is reset, since the skip tells a waiting frame from
        // a plain replay.
        FrameTally::count(pendingSkip_ ? tally_.admittedAfterWaiting : tally_.admittedReplays);
        pendingSkip_.reset();
        return startEncode(last->frame, true, now);
    }

    // The need is recorded first and survives an idle answer, so the next admitted encode meets
    // it.
    Decision pictureRequested(MonotonicInstant now) {
        needsStandAloneFrame_ = true;
        restartTileChain();
        return serveStandAloneFrame(now);
    }
    Decision gateOpened(MonotonicInstant now) {
        limiter_.reset();
        // Open the gate before asking for the picture; serving one is refused while admits() is
        // false.
        isGateOpen_ = true;
        return pictureRequested(now);
    }
    Decision released(MonotonicInstant now) {
        // Ends the hold only. If the gate is still closed the answer is idle and the stand-alone
        // need remains.
        isHeld_ = false;
        limiter_.reset();
        return pictureRequested(now);
    }
    // Cancels waiting work but keeps the held frame and the in-flight counts. Encodes that finish
    // while the gate is closed are discarded and free their slots as usual.
    void gateClosed() noexcept {
        isGateOpen_ = false;
        replayDue_.reset();
        pendingSkip_.reset();
    }
    // Independent of the gate: frames are admitted only when the gate is open and there is no
    // hold.
    void hold() noexcept {
        isHeld_ = true;
        replayDue_.reset();
        pendingSkip_.reset();
    }

    // Encodes the held frame even when no picture is owed, but only with no video encode or send
    // in flight. Readiness also guarantees that the frame dereferenced below exists.
    Decision encodeStillFrame(MonotonicInstant now) {
        if (stillFrameReadiness() != StillFrameReadiness::ready) {
            return Decision::idle();
        }
        limiter_.recordAdmission(now);
        FrameTally::count(tally_.admittedReplays);
        pendingSkip_.reset();
        return startEncode(currentLastFrame()->frame, true, now);
    }

    // Gives way to a pending skip and to a stand-alone need, so a refresh does not take the slot
    // from either.
    Decision encodeBaseRefresh(MonotonicInstant now) {
        const Held* last = currentLastFrame();
        if (!admits() || !isFree() || pendingSkip_ || needsStandAloneFrame_ || !last) {
            return Decision::idle();
        }
        limiter_.recordAdmission(now);
        FrameTally::count(tally_.admittedReplays);
        return startEncode(last->frame, true, now);
    }

    Decision admitWaitingFrame(MonotonicInstant now) {
        const Held* last = currentLastFrame();
        // The limiter stands last in the chain, so it is not asked when another condition already
        // refuses.
        if (!pendingSkip_ || pendingSkip_->reason != SkipReason::encoderBusy || !admits() || !isFree() || !last ||
            !limiter_.admits(now)) {
            return Decision::idle();
        }
        FrameTally::count(tally_.admittedAfterWaiting);
        pendingSkip_.reset();
        return startEncode(last->frame, false, now);
    }

    Decision admitVideo(MonotonicInstant now) {
        // Owed video goes through the replay path first; only then is a waiting frame looked at.
        if (owesVideo()) {
            return replayLastFrame(now);
        }
        const Held* last = currentLastFrame();
        if (!pendingSkip_ || !admits() || !isFree() || !last) {
            return Decision::idle();
        }
        switch (pendingSkip_->reason) {
        case SkipReason::encoderBusy:
        case SkipReason::linkBusy:
            if (!limiter_.admits(now)) {
                return Decision::idle();
            }
            FrameTally::count(tally_.admittedAfterWaiting);
            pendingSkip_.reset();
            return startEncode(last->frame, false, now);
        // Left to the replay timer that skip() armed, since a free slot does not lift the rate
        // limit.
        case SkipReason::rateLimited: return Decision::idle();
        case SkipReason::awaitingTiles:
            FrameTally::count(tally_.admittedAtOnce);
            linkPace_.madeUp(now, limiter_);
            pendingSkip_.reset();
            return startEncode(last->frame, false, now);
        }
        return Decision::idle();
    }

    // Call when tiles have shown the waiting frame. It settles the debt and cancels the replay, so
    // the same picture is not encoded again as video.
    bool skipWaitingFrameAsTiles() noexcept {
        if (!pendingSkip_ || pendingSkip_->reason != SkipReason::awaitingTiles || !currentLastFrame()) {
            return false;
        }
        pendingSkip_.reset();
        owesPicture_ = false;
        replayDue_.reset();
        FrameTally::count(tally_.deliveredAsTiles);
        return true;
    }

    // Send counts start at zero for the new connection, but running encodes keep their slots until
    // they report back. The gate stays shut until gateOpened().
    ConnectionGeneration connectionReplaced() noexcept {
        const ConnectionGeneration newer = generations_.connectionReplaced();
        isGateOpen_ = false;
        sendsInFlight_ = 0;
        tiles_.sendsInFlight = 0;
        replayDue_.reset();
        restartTileChain();
        needsStandAloneFrame_ = true;
        pendingSkip_.reset();
        limiter_.reset();
        return newer;
    }

    // Drops the held frame, so nothing can be replayed until the new capture delivers one.
    CaptureGeneration captureRestarted() noexcept {
        const CaptureGeneration newer = restartCapture();
        linkPace_ = LinkPace{};
        lastCaptured_.reset();
        lastCaptureAt_.reset();
        owesPicture_ = false;
        return newer;
    }

    CaptureGeneration captureReattached() {
        const CaptureGeneration newer = restartCapture();
        if (lastCaptured_) {
            // The held picture is kept under the new generation; with the old tag
            // currentLastFrame() would hide it.
            lastCaptured_ = lastCaptured_->retagged(newer);
        }
        return newer;
    }

    void encoderReplaced() noexcept {
        // The new epoch makes outstanding tickets foreign, which is what allows the encode count
        // to be zeroed here.
        ++encoderEpoch_;
        encodesInFlight_ = 0;
        linkPace_ = LinkPace{};
        needsStandAloneFrame_ = true;
        restartTileChain();
    }

    void replaceLimiter(FrameLimiter limiter) noexcept { limiter_ = limiter; }
    // Running encodes are not cut short. When the limit falls below their number, new ones wait
    // until enough have finished.
    void replaceEncodeLimit(std::int64_t limit) noexcept { encodeLimit_ = std::max<std::int64_t>(limit, 1); }

    /// Arms the replay timer one replay delay from now and answers that delay.
    TimeSpan armReplayTimer(MonotonicInstant now) noexcept {
        const TimeSpan delay = limiter_.replayDelay();
        replayDue_ = now + delay;
        return delay;
    }

    FrameTally closeTallyWindow() noexcept { return std::exchange(tally_, FrameTally{}); }

    // Tile work beside the video.
    template <class SequenceOf>
    TileSlotFacts tileFacts(SequenceOf&& sequence) const {
        const Held* last = currentLastFrame();
        std::optional<FrameSequenceNumber> newest;
        if (last) {
            newest = sequence(last->frame);
        }
        // The waiting video sequence is that of the newest frame, because a pending skip always
        // concerns the last capture.
        return TileSlotFacts{admits(),
                             tiles_.standAloneHanded,
                             owesVideo(),
                             pendingSkip_ ? newest : std::nullopt,
                             newest,
                             encodesInFlight_,
                             tiles_.encodesInFlight > 0,
                             inFlight() < sendLimit_,
                             tiles_.receipt.isAvailable()};
    }

    // Checks and reserves in one step, and a refusal changes nothing. After true, the caller owes
    // one tileEncodeFinished() with the leases to give back.
    bool tileEncodeStarted(std::int64_t retaining) noexcept {
        if (!admitsTileEncode() || !canTakeTileLeases(retaining)) {
            return false;
        }
        ++tiles_.encodesInFlight;
        tiles_.leasesHeld += std::max<std::int64_t>(retaining, 0);
        return true;
    }

    std::optional<ConnectionGeneration> tileEncodeFinished(std::int64_t releasing, bool sends) noexcept {
        // Counts stop at zero, and the encode slot is freed whether or not the tiles are sent.
        tiles_.encodesInFlight = std::max<std::int64_t>(tiles_.encodesInFlight - 1, 0);
        tiles_.leasesHeld = std::max<std::int64_t>(tiles_.leasesHeld - std::max<std::int64_t>(releasing, 0), 0);
        if (sends && admits()) {
            ++tiles_.sendsInFlight;
            return generations_.connection;
        }
        return std::nullopt;
    }

    void chunkSent(FrameSequenceNumber sequence, MonotonicInstant now) noexcept {
        // Stamped with the current capture generation, so a receipt has to name that generation to
        // match.
        tiles_.receipt.chunkSent(generations_.capture, sequence, now);
    }
    bool tilesReceived(CaptureGeneration generation, FrameSequenceNumber sequence) noexcept {
        return tiles_.receipt.received(generation, sequence);
    }
    bool tileReceiptOverdue(MonotonicInstant now) const noexcept {
        return tiles_.receipt.isOverdue(now, ConnectionLiveness::silenceLimit);
    }
    void tileWorkReset() noexcept { tiles_.receipt.reset(); }

    friend bool operator==(const CompressedFrameAdmission&, const CompressedFrameAdmission&) = default;

private:
    // Video and tile work share this total, so tiles can use up the send limit for video and the
    // reverse.
    std::int64_t inFlight() const noexcept {
        return encodesInFlight_ + sendsInFlight_ + tiles_.encodesInFlight + tiles_.sendsInFlight;
    }
    /// The slots taken by sends alone, video and tiles; encodes do not hold the link.
    std::int64_t sendsOnly() const noexcept { return sendsInFlight_ + tiles_.sendsInFlight; }

    // Drops the awaited receipt and shuts out tile encodes until another stand-alone frame has
    // been passed on.
    void restartTileChain() noexcept {
        tiles_.receipt.reset();
        tiles_.standAloneHanded = false;
    }

    CaptureGeneration restartCapture() noexcept {
        const CaptureGeneration newer = generations_.captureReconfigured();
        needsStandAloneFrame_ = true;
        restartTileChain();
        replayDue_.reset();
        pendingSkip_.reset();
        limiter_.reset();
        return newer;
    }

    /// Settles the skip a new capture supersedes and answers the slot behind the link it carries on.
    std::optional<LinkSlot> settlePendingSkip(MonotonicInstant now) noexcept {
        std::optional<PendingSkip> pending = std::exchange(pendingSkip_, std::nullopt);
        // A rate-limited frame replaced by a newer one is not counted as lost.
        if (!pending || pending->reason == SkipReason::rateLimited) {
            return std::nullopt;
        }
        FrameTally::count(tally_.lost);
        if (!pending->slotBehindLink) {
            return std::nullopt;
        }
        const LinkSlot& old = *pending->slotBehindLink;
        const auto oldDeadline = old.cap().nextDeadline();
        // The old slot has not run out, so it passes on unchanged and the wait keeps its original
        // start.
        if ((oldDeadline && *oldDeadline > now + FrameLimiter::tolerance) ||
            old.elapsed(now) + FrameLimiter::tolerance < old.encoderSpan()) {
            return old;
        }
        linkPace_.madeUp(now, old.cap());
        const TimeSpan span = linkPace_.encoderSpan(old.cap()) - old.lead(now);
        std::optional<LinkSlot> renewed = LinkSlot::open(now, old.cap(), span);
        bool onGrid = false;
        if (admits() && isFree() && renewed && renewed->cap().nextDeadline()) {
            if (const auto due = limiter_.nextDue(now)) {
                // With the next frame due at 100 ms and an interval of 16 ms, a renewed deadline
                // of 116 ms or later is on the grid. The loss is then not put down to the link
                // here.
                onGrid = *renewed->cap().nextDeadline() >= *due + limiter_.interval();
            }
        }
        if (!onGrid) {
            FrameTally::count(tally_.lostWaitingForLink);
        }
        return renewed;
    }

    Decision skip(SkipReason reason, MonotonicInstant now, std::optional<LinkSlot> slot) {
        switch (reason) {
        case SkipReason::encoderBusy: FrameTally::count(tally_.encoderBusySkips); break;
        case SkipReason::linkBusy:
            // With a limit of 3, two sends and one encode count as held by the encode; three sends
            // count as a busy link.
            FrameTally::count(sendsOnly() < sendLimit_ ? tally_.encodeHeldSkips : tally_.linkBusySkips);
            break;
        case SkipReason::rateLimited: FrameTally::count(tally_.rateLimitSkips); break;
        // Not tallied yet, because the frame may still be admitted, shown as tiles or lost.
        case SkipReason::awaitingTiles: break;
        }
        // A pending skip is stored together with an armed replay, so a last frame with no
        // successor still gets its turn.
        pendingSkip_ = PendingSkip{reason, std::move(slot)};
        return Decision::armReplay(armReplayTimer(now));
    }

    Decision startEncode(const Frame& frame, bool isReplay, MonotonicInstant now) {
        ++encodesInFlight_;
        replayDue_.reset();
        owesPicture_ = false;
        // The ticket takes the stand-alone flag and index before they are changed below. One need
        // is thus met by one ticket, and no two tickets share an index.
        const EncodeTicket ticket{generations_.stamp(), encoderEpoch_, needsStandAloneFrame_, isReplay,
                                  nextTicketIndex_, now};
        needsStandAloneFrame_ = false;
        ++nextTicketIndex_;
        return Decision::encode(frame, ticket);
    }

    Decision serveStandAloneFrame(MonotonicInstant now) {
        const Held* last = currentLastFrame();
        if (!admits() || !last) {
            return Decision::idle();
        }
        // A screen that changed just now may soon deliver a newer frame, which then meets the
        // need. With a delay of 50 ms, a capture 20 ms old arms the timer, while one 80 ms old is
        // replayed at once if a slot is free.
        const bool recent = lastCaptureAt_ && now - *lastCaptureAt_ < limiter_.replayDelay();
        if (isFree() && !recent) {
            return replayLastFrame(now);
        }
        return Decision::armReplay(armReplayTimer(now));
    }

    std::int64_t encodeLimit_;
    std::int64_t sendLimit_;
    PipelineGenerations generations_;
    FrameLimiter limiter_;
    bool isGateOpen_ = false;
    bool isHeld_ = false;
    // Starts true, so the first encode stands alone.
    bool needsStandAloneFrame_ = true;
    std::int64_t encodesInFlight_ = 0;
    std::int64_t sendsInFlight_ = 0;
    // Empty means no replay is armed, whatever timer the caller still has running.
    std::optional<MonotonicInstant> replayDue_;
    FrameTally tally_;
    CompressedTileSlots tiles_;
    std::int64_t encoderEpoch_ = 0;
    std::int64_t nextTicketIndex_ = 0;
    std::int64_t firstSendableTicket_ = 0;
    LinkPace linkPace_;
    // Kept after encoding as the source for replays, still frames and refreshes.
    std::optional<Held> lastCaptured_;
    std::optional<MonotonicInstant> lastCaptureAt_;
    std::optional<PendingSkip> pendingSkip_;
    // True while the newest capture has not gone into an encode or out as tiles, or after an
    // encode was discarded.
    bool owesPicture_ = false;
};

} // namespace ov
