#pragma once

#include "core/sound/SoundFormat.h"
#include "core/time/Saturating.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

/// The instruction to put one sound packet on the wire.
template <class Packet>
struct SoundSend {
    Packet packet;
    bool isDiscontinuous = false; ///< packets were dropped since the previous send

    friend bool operator==(const SoundSend&, const SoundSend&) = default;
};

/// Bounds a display's outgoing sound: at most `inFlightLimit` packets on the wire, and at most
/// `pendingCapacity` packets or `limit` of sound waiting behind them. Room is made by dropping the
/// oldest waiting packet (never one in flight), and the next packet sent then says that sound was
/// lost. Packets leave in the order they came. Holds no timer; the sender drives it.
template <class Packet>
class SoundSendBacklog {
public:
    static constexpr int inFlightLimit = 4;
    static constexpr TimeSpan limit = TimeSpan::milliseconds(100);

    SoundSendBacklog(int pendingCapacity, const SoundFormat& format)
        : pendingCapacity_(std::max(pendingCapacity, 1)), limitFrames_(format.frames(limit)) {
        inFlightFrames_.reserve(inFlightLimit);
        pending_.reserve(static_cast<std::size_t>(pendingCapacity_));
    }

    /// The packet to send now, or none when it waits.
    std::optional<SoundSend<Packet>> submit(Packet packet, int frames) {
        frames = std::max(frames, 0);
        if (pending_.empty() && inFlightCount() < inFlightLimit) {
            return start(std::move(packet), frames);
        }
        pending_.push_back(Pending{std::move(packet), frames});
        queuedFrames_ = addingSaturating(queuedFrames_, std::int64_t{frames});
        return std::nullopt;
    }

    /// The oldest packet in flight has been sent: the next packet to send, if any.
    std::optional<SoundSend<Packet>> completed() {
        if (inFlightFrames_.empty()) {
            return std::nullopt;
        }
        queuedFrames_ = subtractingSaturating(queuedFrames_, std::int64_t{inFlightFrames_.front()});
        inFlightFrames_.erase(inFlightFrames_.begin()); // at most four entries
        if (pending_.empty()) {
            return std::nullopt;
        }
        Pending next = takeOldestPending();
        return start(std::move(next.packet), next.frames);
    }

    /// Drops the oldest waiting packet when a chunk of `frames` would not fit; at most one per call.
    std::optional<Packet> makeRoom(int frames) {
        if (pending_.empty()) {
            return std::nullopt;
        }
        if (pendingCount() < pendingCapacity_ &&
            addingSaturating(queuedFrames_, std::int64_t{std::max(frames, 0)}) <= limitFrames_) {
            return std::nullopt;
        }
        droppedSinceSend_ = true;
        return takeOldestPending().packet;
    }

    /// Takes the oldest waiting packet out without counting it as lost.
    std::optional<Packet> removePending() {
        if (pending_.empty()) {
            return std::nullopt;
        }
        return takeOldestPending().packet;
    }

    int pendingCapacity() const noexcept { return pendingCapacity_; }
    int inFlightCount() const noexcept { return static_cast<int>(inFlightFrames_.size()); }
    int pendingCount() const noexcept { return static_cast<int>(pending_.size()); }

    friend bool operator==(const SoundSendBacklog&, const SoundSendBacklog&) = default;

private:
    struct Pending {
        Packet packet;
        int frames = 0;
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    SoundSend<Packet> start(Packet packet, int frames) {
        inFlightFrames_.push_back(frames);
        queuedFrames_ = addingSaturating(queuedFrames_, std::int64_t{frames});
        const bool discontinuous = std::exchange(droppedSinceSend_, false);
        return SoundSend<Packet>{std::move(packet), discontinuous};
    }

    // The waiting list is bounded by the caller's `makeRoom` to about `pendingCapacity`, so moving
    // the few entries behind the front costs less than a ring's bookkeeping.
    Pending takeOldestPending() {
        Pending oldest = std::move(pending_.front());
        pending_.erase(pending_.begin());
        queuedFrames_ = subtractingSaturating(queuedFrames_, std::int64_t{oldest.frames});
        return oldest;
    }

    int pendingCapacity_;
    std::int64_t limitFrames_;
    std::vector<int> inFlightFrames_;
    std::vector<Pending> pending_;
    std::int64_t queuedFrames_ = 0;
    bool droppedSinceSend_ = false;
};

} // namespace ov
