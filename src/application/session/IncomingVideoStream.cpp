/*
 * Splits what one `FrameReceiver` reads between two consumers: speed-test frames go to a
 * `BurstArrivalRecorder`, other frames to the output attached through a `PictureStreamLease`. The
 * shared state sits in `routes_` behind a lock; methods choose or change routes there and call the
 * receiver or the picture output after letting go, so that code does not run under the lock. The
 * stream attaches itself to the receiver once, from `attachIfNeeded` or `attachPicture`. `close`
 * takes the receiver out, after which limits and tile admission no longer reach it.
 */
#include "application/session/IncomingVideoStream.h"

#include "wire/framing/MessageLimits.h"
#include "wire/media/FrameHeader.h"

#include <algorithm>

namespace ov::session {

namespace {
const wire::SpeedTestPayload* speedTestOf(const wire::FrameHeader& header) {
    return std::get_if<wire::SpeedTestPayload>(&header.content.value);
}
} // namespace

IncomingVideoStream::IncomingVideoStream(std::shared_ptr<FrameReceiver> receiver, std::shared_ptr<ClockService> clock,
                                         std::function<void()> pictureMissed)
    : streamIndex_(receiver->streamIndex()),
      interface_(receiver->interface()),
      deliveryQueue_(receiver->deliveryQueue()),
      clock_(std::move(clock)),
      pictureMissed_(std::move(pictureMissed)),
      routes_(Routes{std::move(receiver)}) {}

std::shared_ptr<FrameReceiver> IncomingVideoStream::close() {
    return routes_.withLock([](Routes& routes) {
        // Moving leaves the stored pointer null, and the reset drops the picture route, recorders
        // and limits; a second `close` returns null.
        auto receiver = std::move(routes.receiver);
        routes = Routes{};
        return receiver;
    });
}

void IncomingVideoStream::limitFrames(std::uint32_t limit) { applyFrameLimit(LimitChange::stated, limit); }

void IncomingVideoStream::raiseFrameLimit(std::uint32_t limit) { applyFrameLimit(LimitChange::pipeline, limit); }

void IncomingVideoStream::raiseBurstLimit(std::uint32_t limit) { applyFrameLimit(LimitChange::burst, limit); }

// Merges three wishes into the one limit the receiver is given. The stated and burst limits
// replace their earlier values, while the pipeline's only rises. With 1000 stated, 3000 from the
// pipeline and 8000 for bursts the receiver gets 8000; once the burst limit returns to 0 it gets
// 3000.
void IncomingVideoStream::applyFrameLimit(LimitChange change, std::uint32_t limit) {
    constexpr std::uint32_t readerLimit = wire::MessageLimits::absoluteMaximumFrameLength;
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, std::uint32_t> {
        switch (change) {
        case LimitChange::stated: routes.statedLimit = limit; break;
        case LimitChange::pipeline: routes.pipelineLimit = std::max(routes.pipelineLimit, limit); break;
        case LimitChange::burst: routes.burstLimit = limit; break;
        }
        const std::uint32_t picture = std::max(routes.statedLimit, routes.pipelineLimit);
        std::uint32_t wanted = 0;
        if (picture == 0 && routes.burstLimit == 0) {
            // Nothing asked for (any more): the reader's own limit, once another was applied.
            wanted = routes.frameLimit == 0 ? 0 : readerLimit;
        } else {
            // Without a picture limit the reader's own stands in, so a small burst limit cannot
            // shrink the room pictures have.
            wanted = std::max(picture == 0 ? readerLimit : picture, routes.burstLimit);
        }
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

// Works on `routes` directly, so the caller must hold the lock. An installed recorder is preferred
// over the early one. Only the request for a body sink passes `making` as true, so a finish or
// abandonment for an unknown test creates nothing.
std::shared_ptr<BurstArrivalRecorder> IncomingVideoStream::recorderFor(Routes& routes, std::uint32_t test, bool making,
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

void IncomingVideoStream::recordBursts(std::shared_ptr<BurstArrivalRecorder> recorder) {
    routes_.withLock([&](Routes& routes) {
        // Bursts can arrive before their recorder is installed; adopting the early recorder of the
        // same test carries them over. One of another test is dropped.
        if (routes.earlyBursts && routes.earlyBursts->test() == recorder->test()) {
            recorder->adopt(*routes.earlyBursts);
        }
        routes.earlyBursts.reset();
        routes.bursts = std::move(recorder);
    });
}

void IncomingVideoStream::stopRecordingBursts(const std::shared_ptr<BurstArrivalRecorder>& recorder) {
    const bool stopped = routes_.withLock([&](Routes& routes) {
        // A late stop for an earlier recorder must not end a newer one, so only the installed
        // recorder counts; otherwise the burst limit stays as well.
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

void IncomingVideoStream::attachIfNeeded() {
    const auto attachTo = routes_.withLock([](Routes& routes) -> std::shared_ptr<FrameReceiver> {
        if (routes.isAttached || !routes.receiver) {
            return nullptr;
        }
        // Set under the lock, so of two simultaneous callers, here or in `attachPicture`, only one
        // attaches.
        routes.isAttached = true;
        return routes.receiver;
    });
    if (attachTo) {
        attachTo->attach(shared_from_this());
    }
}

void IncomingVideoStream::admitTiles(const wire::WireTileLimits& limits) {
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, wire::WireTileLimits> {
        wire::WireTileLimits candidate = limits;
        // Admitted sizes only grow, each side by itself: 1920 x 1080 followed by 1280 x 1440 gives
        // 1920 x 1440. A result equal to the present limits is not sent again.
        if (const auto& admitted = routes.tileLimits) {
            const bool covers = admitted->admits(limits.maximumWidth, limits.maximumHeight);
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

std::shared_ptr<FrameReceiver> IncomingVideoStream::lease() {
    return std::make_shared<PictureStreamLease>(shared_from_this());
}

void IncomingVideoStream::attachPicture(std::shared_ptr<FrameReceiverOutput> output, const PictureStreamLease& lease,
                                        std::shared_ptr<FrameReceiver> leaseHandle) {
    auto [missed, attachTo] = routes_.withLock([&](Routes& routes) {
        // A later lease replaces the earlier one's route. The lease's address identifies the owner
        // for `releasePicture`, and the handle keeps that lease alive while it is routed.
        routes.picture = PictureRoute{&lease, std::move(leaseHandle), std::move(output)};
        const bool missed = std::exchange(routes.missedPicture, false);
        std::shared_ptr<FrameReceiver> attachTo;
        if (!routes.isAttached && routes.receiver) {
            routes.isAttached = true;
            attachTo = routes.receiver;
        }
        return std::pair(missed, attachTo);
    });
    if (attachTo) {
        attachTo->attach(shared_from_this());
    }
    // Runs with the route already in place, so a picture that arrives in response finds its
    // output. The flag was cleared as it was read, so one miss is reported once.
    if (missed && pictureMissed_) {
        pictureMissed_();
    }
}

void IncomingVideoStream::releasePicture(const PictureStreamLease& lease) {
    // Taken out under the lock, dropped after it: the lease handle may be the last reference.
    auto released = routes_.withLock([&](Routes& routes) {
        std::optional<PictureRoute> route;
        // A lease that has been replaced finds another address here and leaves the newer route
        // alone.
        if (routes.picture && routes.picture->lease == &lease) {
            route = std::move(routes.picture);
            // Moving from an optional leaves it engaged, so the reset is what removes the route.
            routes.picture.reset();
        }
        return route;
    });
}

std::optional<IncomingVideoStream::PictureRoute> IncomingVideoStream::pictureRoute() {
    // Returns a copy whose shared pointers keep the output and lease alive for a call made after
    // the lock is released, even if the route goes away meanwhile.
    return routes_.withLock([](const Routes& routes) { return routes.picture; });
}

FrameBodySink* IncomingVideoStream::frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) {
    if (const auto* payload = speedTestOf(header)) {
        return routes_.withLock([&](Routes& routes) -> FrameBodySink* {
            if (!routes.receiver) {
                return nullptr;
            }
            const auto recorder = recorderFor(routes, payload->test, true, *clock_);
            return recorder->bodySink(header, *payload);
        });
    }
    const auto route = routes_.withLock([&](Routes& routes) -> std::optional<PictureRoute> {
        const std::uint32_t picture = std::max(routes.statedLimit, routes.pipelineLimit);
        // With a picture limit of 3000 and a burst limit of 8000 the receiver admits 8000, so a
        // picture of 5000 is turned down here, without being noted as missed.
        if (picture != 0 && header.messageBodyLength() > picture) {
            // Let in only for a speed test's bursts: a picture keeps the display's own limit.
            return std::nullopt;
        }
        if (!routes.picture) {
            routes.missedPicture = true;
        }
        return routes.picture;
    });
    // The output is given the lease it attached through, not the underlying receiver.
    return route ? route->output->frameReceiverBodySinkFor(*route->leaseHandle, header) : nullptr;
}

void IncomingVideoStream::frameReceiverDidFinish(FrameReceiver&, const wire::FrameHeader& header) {
    if (const auto* payload = speedTestOf(header)) {
        const auto recorder =
            routes_.withLock([&](Routes& routes) { return recorderFor(routes, payload->test, false, *clock_); });
        if (recorder) {
            recorder->finish(header);
        }
        return;
    }
    if (const auto route = pictureRoute()) {
        route->output->frameReceiverDidFinish(*route->leaseHandle, header);
    }
}

void IncomingVideoStream::frameReceiverDidAbandon(FrameReceiver&, const wire::FrameHeader& header) {
    if (const auto* payload = speedTestOf(header)) {
        const auto recorder =
            routes_.withLock([&](Routes& routes) { return recorderFor(routes, payload->test, false, *clock_); });
        if (recorder) {
            recorder->abandon(header);
        }
        return;
    }
    if (const auto route = pictureRoute()) {
        route->output->frameReceiverDidAbandon(*route->leaseHandle, header);
    }
}

void IncomingVideoStream::frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) {
    // Both are copied in one locked step, so they belong to the same moment. The picture output
    // learns the cause, the recorder only that the stream closed; an early recorder is not told.
    auto [route, recorder] = routes_.withLock([](Routes& routes) { return std::pair(routes.picture, routes.bursts); });
    if (route) {
        route->output->frameReceiverDidClose(*route->leaseHandle, cause);
    }
    if (recorder) {
        recorder->closeStream();
    }
}

void PictureStreamLease::attach(std::shared_ptr<FrameReceiverOutput> output) {
    stream_->attachPicture(std::move(output), *this, shared_from_this());
}

} // namespace ov::session
