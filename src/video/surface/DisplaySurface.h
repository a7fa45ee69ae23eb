#pragma once

#include "ports/frame/PixelBuffer.h"
#include "wire/media/WireColourTags.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace ov::video {

/// The statuses a surface or pixel buffer operation fails with; the values are kept from the
/// display's historical status space so that log lines and failures read the same everywhere.
struct SurfaceStatus {
    static constexpr std::int32_t generalError = -6660;
    static constexpr std::int32_t allocationFailed = -6662;
    static constexpr std::int32_t invalidAttributes = -6682;
};

/// A four-character pixel format code.
constexpr std::uint32_t fourCharacterCode(char a, char b, char c, char d) noexcept {
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

/// Pixel format codes of surfaces.
struct SurfacePixelFormat {
    /// Video-range bi-planar 4:2:0 (NV12).
    static constexpr std::uint32_t nv12VideoRange = fourCharacterCode('4', '2', '0', 'v');
    /// Full-range bi-planar 4:2:0, which raw streams never carry.
    static constexpr std::uint32_t nv12FullRange = fourCharacterCode('4', '2', '0', 'f');
    static constexpr std::uint32_t bgra = fourCharacterCode('B', 'G', 'R', 'A');
};

/// The keys of a surface's colour attachments.
enum class AttachmentKey : std::uint8_t { colourPrimaries, transferFunction, yCbCrMatrix, chromaLocationTopField, colourSpace };

/// A picture surface in memory mapped for it alone (given back to the system when it goes): the
/// display's stand-in for a system surface. Planes start and
/// rows are padded on 64-byte boundaries; the surface counts its users (a shown picture, a pending
/// decode, a sample in flight) through the shared pointers handed out for it, and it is free again as
/// soon as only its ring holds it. Writers lock it for the time they fill it.
///
/// Promises: the memory never moves or shrinks while the surface exists; `isInUse` is true while any
/// pointer other than its owner's exists or while it is locked; attachments are read and written
/// under the surface's own lock, so a shown picture may read them while the ring reuses nothing.
class DisplaySurface final : public PixelBuffer, public std::enable_shared_from_this<DisplaySurface> {
public:
    /// The largest side a surface may have.
    static constexpr std::int64_t maximumSide = 16384;
    static constexpr std::size_t rowAlignment = 64;

    /// One plane's layout within the allocation.
    struct PlaneLayout {
        std::size_t offset = 0;
        std::size_t bytesPerRow = 0;
        std::size_t height = 0;
    };

    /// A surface of the pixel format and size with the standard row alignment; none with the failing
    /// status for an unknown format, a size out of range or memory that cannot be had.
    struct Made {
        std::shared_ptr<DisplaySurface> surface;
        std::int32_t status = 0;
    };
    static Made make(std::uint32_t pixelFormat, std::int64_t width, std::int64_t height);
    /// A surface with planes laid out as given (tests make unfit surfaces with it). `planar` false
    /// gives a surface with no planes whose one layout is `planes[0]`.
    static std::shared_ptr<DisplaySurface> withLayout(std::uint32_t pixelFormat, std::int64_t width, std::int64_t height,
                                                      bool planar, std::vector<PlaneLayout> planes);
    /// Bytes a standard surface of the format and size takes; 0 when it cannot be made.
    static std::size_t allocationSizeFor(std::uint32_t pixelFormat, std::int64_t width, std::int64_t height) noexcept;

    ~DisplaySurface() override;
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    std::uint32_t pixelFormat() const noexcept { return pixelFormat_; }
    std::int64_t width() const noexcept { return width_; }
    std::int64_t height() const noexcept { return height_; }
    /// 0 for a surface without planes (BGRA), else the number of planes.
    std::size_t surfacePlaneCount() const noexcept { return planar_ ? planes_.size() : 0; }
    std::size_t bytesPerRow() const noexcept { return planes_.empty() ? 0 : planes_[0].bytesPerRow; }
    std::size_t bytesPerRowOfPlane(std::size_t plane) const noexcept;
    std::size_t heightOfPlane(std::size_t plane) const noexcept;
    std::uint8_t* baseAddress() const noexcept { return memory_; }
    std::uint8_t* baseAddressOfPlane(std::size_t plane) const noexcept;
    std::size_t allocationSize() const noexcept { return allocationSize_; }

    /// 0 when locked for writing; a second lock without an unlock fails.
    std::int32_t lock() noexcept;
    std::int32_t unlock() noexcept;
    /// In use while locked or while anyone beyond its single owner holds it. Meaningful only to the
    /// owner: nobody else can start using it while the owner does not hand it out.
    bool isInUse() const noexcept { return locked_.load(std::memory_order_acquire) || weak_from_this().use_count() > 1; }

    /// The attachment under a key; none when absent. Values are static strings.
    std::optional<std::string_view> attachment(AttachmentKey key) const;
    void setAttachment(AttachmentKey key, std::optional<std::string_view> value);

    // PixelBuffer
    PixelSize size() const override { return {width_, height_}; }
    PixelLayout layout() const override;
    std::size_t planeCount() const override { return planes_.size(); }
    Plane plane(std::size_t index) const override;
    wire::WireColourTags colourAttachments() const override;

    struct Private {};
    DisplaySurface(Private, std::uint32_t pixelFormat, std::int64_t width, std::int64_t height, bool planar,
                   std::vector<PlaneLayout> planes, std::uint8_t* memory, std::size_t allocationSize);

private:
    std::uint32_t pixelFormat_;
    std::int64_t width_;
    std::int64_t height_;
    bool planar_;
    std::vector<PlaneLayout> planes_;
    std::uint8_t* memory_;
    std::size_t allocationSize_;
    std::atomic<bool> locked_{false};
    mutable std::mutex attachmentsMutex_;
    std::array<std::optional<std::string_view>, 5> attachments_{};
};

} // namespace ov::video
