#include "video/surface/DisplaySurfaceRing.h"

#include <algorithm>
#include <utility>


namespace ov::video {

DisplaySurfaceRing::DisplaySurfaceRing(DisplaySurfaceBudget& budget, SurfaceMaker maker)
    : budget_(budget), maker_(std::move(maker)) {}

DisplaySurfaceRing::~DisplaySurfaceRing() { releaseAll(); }

std::shared_ptr<DisplaySurface> DisplaySurfaceRing::makeSurface(const RawPictureGeometry& geometry) {
    auto made = DisplaySurface::make(geometry.pixelFormat(), geometry.size.width, geometry.size.height);
    if (made.status != 0) {
        throw SurfaceCreationFailure(made.status);
    }
    if (!made.surface) {
        throw SurfaceCreationFailure(SurfaceStatus::allocationFailed);
    }
    if (!geometry.strides(*made.surface)) {
        throw SurfaceCreationFailure(SurfaceStatus::invalidAttributes);
    }
    return std::move(made.surface);
}

std::shared_ptr<DisplaySurface> DisplaySurfaceRing::make(const RawPictureGeometry& geometry) const {
    return maker_ ? maker_(geometry) : makeSurface(geometry);
}

void DisplaySurfaceRing::releaseAll() {
    budget_.release(heldBytes_);
    geometry_.reset();
    slots_.clear();
    cursor_ = 0;
    capacityLimit_ = standardCapacityLimit;
    heldBytes_ = 0;
}

void DisplaySurfaceRing::rebuild(const RawPictureGeometry& geometry) {
    releaseAll();
    // The base surfaces are held whatever the budget holds: a new stream is never refused because
    // earlier streams took the budget, nor because its own pictures are large (the budget bounds
    // growth only). What a base may take is bounded by the raw offers, which name no picture larger
    // than the wire carries: the ring takes every stream the display offered.
    std::vector<Slot> made;
    made.reserve(standardCapacityLimit);
    std::int64_t bytes = 0;
    for (std::int64_t index = 0; index < baseCount; ++index) {
        auto surface = make(geometry);
        bytes += static_cast<std::int64_t>(surface->allocationSize());
        made.push_back(Slot{std::move(surface), std::nullopt, std::nullopt});
    }
    budget_.hold(bytes);
    slots_ = std::move(made);
    geometry_ = geometry;
    heldBytes_ = bytes;
}

DisplaySurfaceRing::Claim DisplaySurfaceRing::claimFreeSlot() {
    const auto count = static_cast<std::int64_t>(slots_.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const auto index = (cursor_ + i) % count;
        if (!slots_[static_cast<std::size_t>(index)].surface->isInUse()) {
            return {Claim::Case::claimed, index, 0};
        }
    }
    if (!geometry_ || count == 0) {
        return {};
    }
    const auto size = static_cast<std::int64_t>(slots_.back().surface->allocationSize());
    if (count >= capacityLimit_ || !budget_.reserve(size)) {
        return {};
    }
    std::shared_ptr<DisplaySurface> surface;
    try {
        surface = make(*geometry_);
    } catch (const SurfaceCreationFailure& failure) {
        budget_.release(size);
        capacityLimit_ = count;
        return {Claim::Case::growthFailed, 0, failure.status()};
    }
    slots_.push_back(Slot{std::move(surface), std::nullopt, std::nullopt});
    heldBytes_ += size;
    return {Claim::Case::grew, count, 0};
}

void DisplaySurfaceRing::advancePast(std::int64_t slot) noexcept {
    const auto count = std::max<std::int64_t>(static_cast<std::int64_t>(slots_.size()), 1);
    cursor_ = (slot + 1) % count;
}

} // namespace ov::video
