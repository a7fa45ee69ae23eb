/*
 * Lays out, maps and guards the memory of one picture surface. The size and format give a list of
 * plane layouts, the list gives the mapping's size, and the surface owns that mapping until its
 * destructor returns it. Two independent guards exist: an atomic flag that admits one writer to
 * the pixels, and a mutex for the colour attachments.
 */
#include "video/surface/DisplaySurface.h"

#include "video/colour/ColourAttachments.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace ov::video {

namespace {

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64 and 65 gives 128.
constexpr std::size_t alignedUp(std::size_t value) noexcept {
    return (value + DisplaySurface::rowAlignment - 1) / DisplaySurface::rowAlignment * DisplaySurface::rowAlignment;
}

// The standard layout: rows padded to the alignment, planes one after another.
std::optional<std::vector<DisplaySurface::PlaneLayout>> standardPlanes(std::uint32_t pixelFormat, std::int64_t width,
                                                                       std::int64_t height) {
    // The side limit also keeps the size arithmetic small: the largest BGRA picture takes 16384 *
    // 4 * 16384 bytes, exactly 1 GiB.
    if (width <= 0 || height <= 0 || width > DisplaySurface::maximumSide || height > DisplaySurface::maximumSide) {
        return std::nullopt;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (pixelFormat == SurfacePixelFormat::bgra) {
        return std::vector<DisplaySurface::PlaneLayout>{{0, alignedUp(w * 4), h}};
    }
    if (pixelFormat == SurfacePixelFormat::nv12VideoRange || pixelFormat == SurfacePixelFormat::nv12FullRange) {
        const auto lumaRow = alignedUp(w);
        // Odd sides round up to whole chroma samples. A 101x51 picture has luma rows of 128 bytes,
        // chroma starting at 128 * 51 = 6528, and 26 chroma rows holding 102 bytes each, padded to
        // 128.
        const auto chromaRow = alignedUp((w + 1) / 2 * 2);
        const auto chromaOffset = alignedUp(lumaRow * h);
        return std::vector<DisplaySurface::PlaneLayout>{{0, lumaRow, h}, {chromaOffset, chromaRow, (h + 1) / 2}};
    }
    return std::nullopt;
}

// Picture memory comes straight from the system, page by page, and goes straight back when the
// surface goes: a picture-sized block from the C library's allocator would, once freed, raise its
// threshold for mapping blocks of their own, so later pictures would come from the thread arenas
// and stay resident there, unreturnable, after their computers left.
std::uint8_t* mapPictureMemory(std::size_t size) noexcept {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
}

// Takes the furthest plane end rather than the sum, so the planes of a given layout may come in
// any order or leave gaps. The minimum of 1 keeps the size above zero, which mmap would refuse.
std::size_t sizeOf(const std::vector<DisplaySurface::PlaneLayout>& planes) noexcept {
    std::size_t end = 0;
    for (const auto& plane : planes) {
        end = std::max(end, plane.offset + plane.bytesPerRow * plane.height);
    }
    return alignedUp(std::max<std::size_t>(end, 1));
}

} // namespace

DisplaySurface::DisplaySurface(Private, std::uint32_t pixelFormat, std::int64_t width, std::int64_t height, bool planar,
                               std::vector<PlaneLayout> planes, std::uint8_t* memory, std::size_t allocationSize)
    : pixelFormat_(pixelFormat), width_(width), height_(height), planar_(planar), planes_(std::move(planes)),
      memory_(memory), allocationSize_(allocationSize) {}

// The size must be the one that was mapped, or part of the mapping would stay behind.
DisplaySurface::~DisplaySurface() { ::munmap(memory_, allocationSize_); }

std::size_t DisplaySurface::allocationSizeFor(std::uint32_t pixelFormat, std::int64_t width, std::int64_t height) noexcept {
    // Building the plane list allocates, and an exception leaving this noexcept function would end
    // the program; running out of memory therefore reads as 0.
    try {
        const auto planes = standardPlanes(pixelFormat, width, height);
        return planes ? sizeOf(*planes) : 0;
    } catch (...) {
        return 0;
    }
}

DisplaySurface::Made DisplaySurface::make(std::uint32_t pixelFormat, std::int64_t width, std::int64_t height) {
    auto planes = standardPlanes(pixelFormat, width, height);
    if (!planes) {
        return {nullptr, SurfaceStatus::invalidAttributes};
    }
    // Two layouts mean NV12; BGRA has a single one and counts as a surface without planes.
    const bool planar = planes->size() > 1;
    auto surface = withLayout(pixelFormat, width, height, planar, std::move(*planes));
    return {surface, surface ? 0 : SurfaceStatus::allocationFailed};
}

std::shared_ptr<DisplaySurface> DisplaySurface::withLayout(std::uint32_t pixelFormat, std::int64_t width,
                                                           std::int64_t height, bool planar,
                                                           std::vector<PlaneLayout> planes) {
    const auto size = sizeOf(planes);
    // Pages start on a boundary far wider than the row alignment.
    auto* memory = mapPictureMemory(size);
    if (memory == nullptr) {
        return nullptr;
    }
    try {
        // The mapping has no owner until the constructor has run, so a failed allocation here has
        // to unmap it by hand.
        return std::make_shared<DisplaySurface>(Private{}, pixelFormat, width, height, planar, std::move(planes), memory,
                                                size);
    } catch (const std::bad_alloc&) {
        ::munmap(memory, size);
        return nullptr;
    }
}

// A surface without planes answers 0 even for plane 0, and its base address by plane is null; BGRA
// callers use `bytesPerRow` and `baseAddress` instead.
std::size_t DisplaySurface::bytesPerRowOfPlane(std::size_t plane) const noexcept {
    return planar_ && plane < planes_.size() ? planes_[plane].bytesPerRow : 0;
}

std::size_t DisplaySurface::heightOfPlane(std::size_t plane) const noexcept {
    return planar_ && plane < planes_.size() ? planes_[plane].height : 0;
}

std::uint8_t* DisplaySurface::baseAddressOfPlane(std::size_t plane) const noexcept {
    return planar_ && plane < planes_.size() ? memory_ + planes_[plane].offset : nullptr;
}

std::int32_t DisplaySurface::lock() noexcept {
    bool expected = false;
    // Of several threads locking at once, exactly one changes the flag from false to true. The
    // acquire and release ordering lets the next holder see the pixels written before the last
    // unlock.
    return locked_.compare_exchange_strong(expected, true, std::memory_order_acq_rel) ? 0 : SurfaceStatus::generalError;
}

std::int32_t DisplaySurface::unlock() noexcept {
    bool expected = true;
    // Unlocking a surface that is not locked changes nothing and returns the error status.
    return locked_.compare_exchange_strong(expected, false, std::memory_order_acq_rel) ? 0 : SurfaceStatus::generalError;
}

std::optional<std::string_view> DisplaySurface::attachment(AttachmentKey key) const {
    const std::lock_guard lock(attachmentsMutex_);
    return attachments_[static_cast<std::size_t>(key)];
}

void DisplaySurface::setAttachment(AttachmentKey key, std::optional<std::string_view> value) {
    const std::lock_guard lock(attachmentsMutex_);
    // Only the view is stored, so the text behind it must outlive its use here.
    attachments_[static_cast<std::size_t>(key)] = value;
}

PixelLayout DisplaySurface::layout() const {
    return pixelFormat_ == SurfacePixelFormat::bgra ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
}

// Unlike `baseAddressOfPlane`, this accepts index 0 for BGRA too. The span covers whole rows,
// padding included.
PixelBuffer::Plane DisplaySurface::plane(std::size_t index) const {
    if (index >= planes_.size()) {
        return {};
    }
    const auto& layout = planes_[index];
    return {std::span<std::uint8_t>(memory_ + layout.offset, layout.bytesPerRow * layout.height), layout.bytesPerRow};
}

wire::WireColourTags DisplaySurface::colourAttachments() const { return ColourAttachments::tags(*this); }

} // namespace ov::video
