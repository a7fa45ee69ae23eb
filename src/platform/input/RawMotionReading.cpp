#include "platform/input/RawMotionReading.h"

#include <cmath>
#include <utility>

namespace ov {

namespace {

std::optional<StageVector> unlessStill(StageVector motion) {
    if (motion.x == 0 && motion.y == 0) {
        return std::nullopt;
    }
    return motion;
}

/// How far an axis moved from `from` to `to`, in pixels of a screen side `screen` that its span
/// covers.
double scaled(std::optional<double> from, std::optional<double> to, double span, double screen) {
    if (!from || !to) {
        return 0;
    }
    const double moved = *to - *from;
    return span > 0 && screen > 0 ? moved * screen / span : moved;
}

} // namespace

void RawMotionReading::setDevices(std::unordered_map<int, RawMotionDevice> devices) {
    devices_ = std::move(devices);
    std::erase_if(places_, [this](const auto& entry) {
        const auto found = devices_.find(entry.first);
        return found == devices_.end() || found->second.kind != RawMotionDevice::Kind::absolute;
    });
}

bool RawMotionReading::needsPointer(int device) const noexcept {
    const auto found = devices_.find(device);
    return found != devices_.end() && found->second.kind == RawMotionDevice::Kind::xtest;
}

std::optional<StageVector> RawMotionReading::motion(int device, const RawAxes& axes,
                                                    std::optional<StageVector> pointerAfter) {
    const auto found = devices_.find(device);
    const RawMotionDevice::Kind kind = found == devices_.end() ? RawMotionDevice::Kind::relative : found->second.kind;
    switch (kind) {
    case RawMotionDevice::Kind::relative:
        return unlessStill({axes.x.value_or(0), axes.y.value_or(0)});
    case RawMotionDevice::Kind::absolute:
        return absoluteMotion(device, found->second, axes);
    case RawMotionDevice::Kind::xtest:
        return testMotion(axes, pointerAfter);
    }
    return std::nullopt;
}

std::optional<StageVector> RawMotionReading::absoluteMotion(int device, const RawMotionDevice& kind,
                                                            const RawAxes& axes) {
    RawAxes& place = places_[device];
    const StageVector moved{scaled(place.x, axes.x, kind.spanX, kind.screenWidth),
                            scaled(place.y, axes.y, kind.spanY, kind.screenHeight)};
    // An axis the event leaves out stays where it was.
    if (axes.x) {
        place.x = axes.x;
    }
    if (axes.y) {
        place.y = axes.y;
    }
    return unlessStill(moved);
}

std::optional<StageVector> RawMotionReading::testMotion(const RawAxes& axes, std::optional<StageVector> pointerAfter) {
    const StageVector values{axes.x.value_or(0), axes.y.value_or(0)};
    const std::optional<StageVector> before = std::exchange(pointer_, pointerAfter ? pointerAfter : pointer_);
    if (!pointerAfter) {
        return unlessStill(values);
    }
    const StageVector after = *pointerAfter;
    // A placement has both axes and puts the pointer where they say; a move puts it where it was
    // plus the values (less at the screen's edge). Events read late find the pointer further on, so
    // the nearer reading wins rather than an exact match.
    if (axes.x && axes.y) {
        const double asPlace = std::hypot(after.x - values.x, after.y - values.y);
        // Without an earlier reading only an exact placement is known as one.
        const bool placed = before ? asPlace < std::hypot(after.x - (before->x + values.x), after.y - (before->y + values.y))
                                   : asPlace == 0;
        if (placed) {
            return std::nullopt;
        }
    }
    return unlessStill(values);
}

} // namespace ov
