#include "application/session/IncomingVideoStream.h"

#include "wire/media/FrameHeader.h"

#include <algorithm>

namespace ov::session {

namespace {
bool isSpeedTest(const wire::FrameHeader& header) {
    return std::holds_alternative<wire::SpeedTestPayload>(header.content.value);
}
} // namespace

IncomingVideoStream::IncomingVideoStream(std::shared_ptr<FrameReceiver> receiver, std::function<void()> pictureMissed)
    : streamIndex_(receiver->streamIndex()),
      interface_(receiver->interface()),
      deliveryQueue_(receiver->deliveryQueue()),
      pictureMissed_(std::move(pictureMissed)),
      routes_(Routes{std::move(receiver)}) {}

std::shared_ptr<FrameReceiver> IncomingVideoStream::close() {
    return routes_.withLock([](Routes& routes) {
        auto receiver = std::move(routes.receiver);
        routes = Routes{};
        return receiver;
    });
}

void IncomingVideoStream::limitFrames(std::uint32_t limit) { applyFrameLimit(false, limit); }

void IncomingVideoStream::raiseFrameLimit(std::uint32_t limit) { applyFrameLimit(true, limit); }

void IncomingVideoStream::applyFrameLimit(bool raising, std::uint32_t limit) {
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, std::uint32_t> {
        if (raising) {
            routes.burstLimit = std::max(routes.burstLimit, limit);
        } else {
            routes.statedLimit = limit;
        }
        const std::uint32_t wanted = std::max(routes.statedLimit, routes.burstLimit);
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

void IncomingVideoStream::admitTiles(const wire::WireTileLimits& limits) {
    const auto apply = routes_.withLock([&](Routes& routes) -> std::pair<std::shared_ptr<FrameReceiver>, wire::WireTileLimits> {
        wire::WireTileLimits candidate = limits;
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
    if (missed && pictureMissed_) {
        pictureMissed_();
    }
}

void IncomingVideoStream::releasePicture(const PictureStreamLease& lease) {
    // Taken out under the lock, dropped after it: the lease handle may be the last reference.
    auto released = routes_.withLock([&](Routes& routes) {
        std::optional<PictureRoute> route;
        if (routes.picture && routes.picture->lease == &lease) {
            route = std::move(routes.picture);
            routes.picture.reset();
        }
        return route;
    });
}

std::optional<IncomingVideoStream::PictureRoute> IncomingVideoStream::pictureRoute() {
    return routes_.withLock([](const Routes& routes) { return routes.picture; });
}

FrameBodySink* IncomingVideoStream::frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) {
    if (isSpeedTest(header)) {
        return nullptr;
    }
    const auto route = routes_.withLock([](Routes& routes) {
        if (!routes.picture) {
            routes.missedPicture = true;
        }
        return routes.picture;
    });
    return route ? route->output->frameReceiverBodySinkFor(*route->leaseHandle, header) : nullptr;
}

void IncomingVideoStream::frameReceiverDidFinish(FrameReceiver&, const wire::FrameHeader& header) {
    if (isSpeedTest(header)) {
        return;
    }
    if (const auto route = pictureRoute()) {
        route->output->frameReceiverDidFinish(*route->leaseHandle, header);
    }
}

void IncomingVideoStream::frameReceiverDidAbandon(FrameReceiver&, const wire::FrameHeader& header) {
    if (isSpeedTest(header)) {
        return;
    }
    if (const auto route = pictureRoute()) {
        route->output->frameReceiverDidAbandon(*route->leaseHandle, header);
    }
}

void IncomingVideoStream::frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) {
    if (const auto route = pictureRoute()) {
        route->output->frameReceiverDidClose(*route->leaseHandle, cause);
    }
}

void PictureStreamLease::attach(std::shared_ptr<FrameReceiverOutput> output) {
    stream_->attachPicture(std::move(output), *this, shared_from_this());
}

} // namespace ov::session
