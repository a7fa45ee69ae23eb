/*
 * Creates the memory that tiles are decoded and drawn into, and reuses drawing surfaces through a
 * bounded pool. take moves a surface from the spares to the count of targets, or makes one; retire
 * puts it back among the spares, and sweep drops those left idle. retire leaves the target count
 * alone, so a surface still counted there takes up a place until lowerTargets is called.
 */
#include "blockvideo/compose/ComposeSurface.h"

#include "video/colour/ColourAttachments.h"

#include <algorithm>
#include <new>

namespace ov::blockvideo {

std::shared_ptr<ComposeSurface> ComposeSurface::make(PixelSize size, const wire::WireColourTags& colour,
                                                     MonotonicInstant now) {
    auto made = video::DisplaySurface::make(video::SurfacePixelFormat::bgra, size.width, size.height);
    if (!made.surface) {
        return nullptr;
    }
    video::ColourAttachments::apply(colour, PixelLayout::bgra, *made.surface);
    auto surface = std::make_shared<ComposeSurface>();
    surface->surface = std::move(made.surface);
    surface->size = size;
    surface->lastUsed = now;
    return surface;
}

std::shared_ptr<ComposeSurface> SurfacePool::take(PixelSize size, bool ignoringLimit, const Make& make) {
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if ((*it)->size == size && !(*it)->isInUse()) {
            auto surface = std::move(*it);
            spares.erase(it);
            ++targets;
            return surface;
        }
    }
    // Any spare of the wanted size is in use by now, or the loop would have returned it. With a
    // limit of 3, one spare and two targets, the spare must go before a new surface fits.
    if (!ignoringLimit && static_cast<std::int64_t>(spares.size()) + targets >= limit) {
        const auto idle = std::find_if(spares.begin(), spares.end(),
                                       [&](const auto& spare) { return spare->size != size && !spare->isInUse(); });
        if (idle == spares.end()) {
            return nullptr;
        }
        spares.erase(idle);
    }
    auto surface = make();
    // A failed make is not counted, though a spare dropped for it stays dropped.
    if (surface) {
        ++targets;
    }
    return surface;
}

void SurfacePool::retire(std::shared_ptr<ComposeSurface> surface, MonotonicInstant now) {
    // A target with only a drawing list has no surface and is not kept.
    if (surface && surface->surface && static_cast<std::int64_t>(spares.size()) + targets < limit) {
        surface->lastUsed = now;
        spares.push_back(std::move(surface));
    }
}

bool SurfacePool::sweep(MonotonicInstant now) {
    std::erase_if(spares, [&](const auto& spare) {
        // Keeps a spare stamped later than now, whose difference would turn into a huge unsigned
        // number and look long idle.
        return now.nanoseconds() >= spare->lastUsed.nanoseconds() &&
               now.nanoseconds() - spare->lastUsed.nanoseconds() >= 1'000'000'000ULL;
    });
    return !spares.empty();
}

std::int64_t SurfacePool::spareBytes() const noexcept {
    std::int64_t bytes = 0;
    for (const auto& spare : spares) {
        bytes += spare->allocationSize();
    }
    return bytes;
}

std::unique_ptr<BlockTexture> BlockTexture::make(const TileGrid& grid) {
    auto texture = std::make_unique<BlockTexture>(grid);
    texture->stride = static_cast<std::size_t>(grid.paddedRaster().width) * 4;
    const std::size_t bytes = texture->stride * static_cast<std::size_t>(grid.paddedRaster().height);
    // The bytes start uninitialised, and nothrow turns a failed allocation into null instead of an
    // exception.
    texture->pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!texture->pixels) {
        return nullptr;
    }
    return texture;
}

} // namespace ov::blockvideo
