/*
 * Sorts the frames of one video connection between a picture output and speed-test recorders, and
 * works out the length and tile limits its receiver is given. A frame's header first asks for a
 * body sink; its end is routed later by a fresh look at the same `routes_`. Changes are decided
 * and stored under the lock, the receiver or output to tell is copied out, and the call to it
 * follows after release. The three sources of a length limit meet in `applyFrameLimit`.
 */
#include "application/session/VideoStreamRouter.h"

#include "wire/framing/MessageLimits.h"
#include "wire/media/FrameHeader.h"

#include <algorithm>
#include <utility>

namespace ov::session {

namespace {
const wire::SpeedTestPayload* speedTestOf(const wire::FrameHeader& header) {
    return std::get_if<wire::SpeedTestPayload>(&header.content.value);
}
} // namespace

// `receiver` must not be null. `routes_` takes the pointer by move, so it must stay declared after
// the members read from it; declared earlier, it would leave them a null receiver to call.
VideoStreamRouter::VideoStreamRouter(std::shared_ptr<FrameReceiver> receiver, std::shared_ptr<ClockService> clock,
                                     std::function<void()> pictureMissed)
    : streamIndex_(receiver->streamIndex()),
      interface_(receiver->interface()),
      deliveryQueue_(receiver->deliveryQueue()),
      clock_(std::move(clock)),
      pictureMissed_(std::move(pictureMissed)),
      routes_(Routes{std::move(receiver)}) {}

std::shared_ptr<FrameReceiver> VideoStreamRouter::closeRoutes() {
    // Taken out under the lock, dropped after it: the routes may hold a speed test's last recorder.
    Routes emptied;
    auto receiver = routes_.withLock([&](Routes& routes) {
        // The swap clears limits, recorders and the attached flag in one step. With no receiver
        // left, later attaches and limit changes find nothing to call.
        std::swap(emptied, routes);
        return std::exchange(emptied.receiver, nullptr);
    });
    return receiver;
}

void VideoStreamRouter::limitFrames(std::uint32_t limit) { applyFrameLimit(LimitChange::stated, limit); }

void VideoStreamRouter::limitFrameLength(std::uint32_t byteCount) { applyFrameLimit(LimitChange::pipeline, byteCount); }

void VideoStreamRouter::raiseBurstLimit(std::uint32_t limit) { applyFrameLimit(LimitChange::burst, limit); }

void VideoStreamRouter::applyFrameLimit(LimitChange change, std::uint32_t limit) {
    constexpr std::uint32_t readerLimit = wire::MessageLimits::absoluteMaximumFrameLength;
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, std::uint32_t> {
        switch (change) {
        case LimitChange::stated: routes.statedLimit = limit; break;
        case LimitChange::pipeline: routes.pipelineLimit = std::max(routes.pipelineLimit, limit); break;
        case LimitChange::burst: routes.burstLimit = limit; break;
        }
        // Zero means not asked for. With 1000 stated, 4000 from a pipeline and 9000 for bursts,
        // `picture` is 4000 and `wanted` 9000; once the burst limit is 0 again, `wanted` falls
        // back to 4000.
        const std::uint32_t picture = std::max(routes.statedLimit, routes.pipelineLimit);
        std::uint32_t wanted = 0;
        if (picture == 0 && routes.burstLimit == 0) {
            // Nothing asked for (any more): the reader's own limit, once another was applied.
            wanted = routes.frameLimit == 0 ? 0 : readerLimit;
        } else {
            // Without a picture limit, pictures may use the reader's own limit, so a small burst
            // limit must not shrink the receiver below it.
            wanted = std::max(picture == 0 ? readerLimit : picture, routes.burstLimit);
        }
        // `frameLimit` is the last value handed to the receiver, so an unchanged result costs no
        // call.
        if (wanted == routes.frameLimit || !routes.receiver) {
            return {nullptr, 0};
        }
        routes.frameLimit = wanted;
        return {routes.receiver, wanted};
    });
    if (apply.first) {
        apply.first->limitFrameLength(apply.second);
    }
}

// Callers hold the routes lock, since this may replace `earlyBursts`. With test 7 running, a burst
// of test 8 gets an early recorder beside it, and a burst of test 9 then replaces that one; test 7
// keeps its own.
std::shared_ptr<BurstArrivalRecorder> VideoStreamRouter::recorderFor(Routes& routes, std::uint32_t test, bool making,
                                                                     const ClockService& clock) {
    if (routes.bursts && routes.bursts->test() == test) {
        return routes.bursts;
    }
    if (routes.earlyBursts && routes.earlyBursts->test() == test) {
        return routes.earlyBursts;
    }
    if (!making) {
        return nullptr;
    }
    // One early recorder at a time: a test the computer has not started yet is timed in case it
    // starts, and bursts of another test replace it.
    routes.earlyBursts = std::make_shared<BurstArrivalRecorder>(test, std::nullopt, clock, nullptr);
    return routes.earlyBursts;
}

void VideoStreamRouter::recordBursts(std::shared_ptr<BurstArrivalRecorder> recorder) {
    routes_.withLock([&](Routes& routes) {
        if (routes.earlyBursts && routes.earlyBursts->test() == recorder->test()) {
            recorder->adopt(*routes.earlyBursts);
        }
        routes.earlyBursts.reset();
        routes.bursts = std::move(recorder);
    });
}

void VideoStreamRouter::stopRecordingBursts(const std::shared_ptr<BurstArrivalRecorder>& recorder) {
    const bool stopped = routes_.withLock([&](Routes& routes) {
        // Comparing pointers lets a late stop for a replaced recorder leave its successor alone.
        // Without the null check, a null `recorder` would equal an empty route and end a burst
        // limit.
        if (!recorder || routes.bursts != recorder) {
            return false;
        }
        routes.bursts.reset();
        return true;
    });
    if (stopped) {
        applyFrameLimit(LimitChange::burst, 0);
    }
}

void VideoStreamRouter::attachIfNeeded() {
    const auto attachTo = routes_.withLock([](Routes& routes) -> std::shared_ptr<FrameReceiver> {
        if (routes.isAttached || !routes.receiver) {
            return nullptr;
        }
        // Set in the same locked step as it is tested, so of two callers arriving together only
        // one attaches.
        routes.isAttached = true;
        return routes.receiver;
    });
    if (attachTo) {
        attachTo->attach(weak_from_this());
    }
}

void VideoStreamRouter::admitTiles(const wire::WireTileLimits& limits) {
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, wire::WireTileLimits> {
        wire::WireTileLimits candidate = limits;
        if (const auto& admitted = routes.tileLimits) {
            const bool covers = admitted->admits(limits.maximumWidth, limits.maximumHeight);
            // Width and height grow separately: 1920 by 1080 admitted and 2560 by 1000 asked gives
            // 2560 by 1080. A covered size ends at the comparison below.
            candidate = covers ? *admitted
                               : wire::WireTileLimits{std::max(admitted->maximumWidth, limits.maximumWidth),
                                                      std::max(admitted->maximumHeight, limits.maximumHeight)};
            if (candidate == *admitted) {
                return {nullptr, {}};
            }
        }
        if (!routes.receiver) {
            return {nullptr, {}};
        }
        routes.tileLimits = candidate;
        return {routes.receiver, candidate};
    });
    if (apply.first) {
        apply.first->admitTiles(apply.second);
    }
}

void VideoStreamRouter::attach(std::weak_ptr<FrameReceiverOutput> output) {
    auto [missed, attachTo] = routes_.withLock([&](Routes& routes) {
        routes.picture = std::move(output);
        // Read and cleared together, so missed pictures are reported once, to the first attach
        // after them.
        const bool missed = std::exchange(routes.missedPicture, false);
        std::shared_ptr<FrameReceiver> attachTo;
        if (!routes.isAttached && routes.receiver) {
            routes.isAttached = true;
            attachTo = routes.receiver;
        }
        return std::pair(missed, attachTo);
    });
    if (attachTo) {
        attachTo->attach(weak_from_this());
    }
    if (missed && pictureMissed_) {
        pictureMissed_();
    }
}

void VideoStreamRouter::close() {
    // `isAttached` stays set, so the router remains the receiver's output and a later `attach`
    // only replaces the picture route.
    routes_.withLock([](Routes& routes) { routes.picture.reset(); });
}

std::shared_ptr<FrameBodySink> VideoStreamRouter::frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) {
    const auto* payload = speedTestOf(header);
    FrameBodySink* burstSink = nullptr;
    const auto picture = routes_.withLock([&](Routes& routes) -> std::shared_ptr<FrameReceiverOutput> {
        if (payload != nullptr) {
            // Without this check, a burst arriving after `closeRoutes` would put a new early
            // recorder into the emptied routes.
            if (routes.receiver) {
                burstSink = recorderFor(routes, payload->test, true, *clock_)->bodySink(header, *payload);
            }
            return nullptr;
        }
        // Uses the picture limit, not the receiver's: with 4000 for pictures and 9000 for bursts,
        // a picture of 6000 is refused here. It returns before the flag below is set, so it does
        // not count as missed.
        const std::uint32_t limit = std::max(routes.statedLimit, routes.pipelineLimit);
        if (limit != 0 && header.messageBodyLength() > limit) {
            // Let in only for a speed test's bursts: a picture keeps the display's own limit.
            return nullptr;
        }
        auto picture = routes.picture.lock();
        if (!picture) {
            routes.missedPicture = true;
        }
        return picture;
    });
    // A burst's sink is of static storage.
    return picture ? picture->frameReceiverBodySinkFor(*this, header) : unownedSink(burstSink);
}

VideoStreamRouter::FrameEndRoute VideoStreamRouter::frameEndOf(const wire::FrameHeader& header) {
    const auto* payload = speedTestOf(header);
    return routes_.withLock([&](Routes& routes) {
        if (payload != nullptr) {
            // An end never makes a recorder: if the early one was replaced since the burst began,
            // this end reaches nobody.
            return FrameEndRoute{recorderFor(routes, payload->test, false, *clock_), nullptr};
        }
        return FrameEndRoute{nullptr, routes.picture.lock()};
    });
}

void VideoStreamRouter::frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) {
    const auto route = frameEndOf(header);
    if (route.recorder) {
        route.recorder->end(header, end);
    } else if (route.picture) {
        route.picture->frameReceiverDidEnd(*this, header, end);
    }
}

void VideoStreamRouter::frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) {
    // The shared pointers keep both alive through the calls below. The routes stay as they are,
    // and an early recorder is not told.
    auto [picture, recorder] =
        routes_.withLock([](Routes& routes) { return std::pair(routes.picture.lock(), routes.bursts); });
    if (picture) {
        picture->frameReceiverDidClose(*this, cause);
    }
    if (recorder) {
        recorder->closeStream();
    }
}

} // namespace ov::session
