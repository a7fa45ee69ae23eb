#include "video/surface/DisplaySurface.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ov::video::display_surface_test {
namespace {

/// Whether the page holding `address` is mapped in this process.
bool isMapped(const std::uint8_t* address) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / page * page);
    unsigned char resident = 0;
    return ::mincore(start, 1, &resident) == 0 || errno != ENOMEM;
}

// A computer's pictures are given back to the system as soon as their surfaces go, whatever the C
// library's allocator did before: a large block it mapped and freed raises its threshold for mapping
// blocks of their own, after which a picture from it would sit in its heap and stay resident there
// once the computer left.
TEST(DisplaySurfaceTest, ThePicturesMemoryGoesBackToTheSystemWithTheSurface) {
    void* large = std::malloc(8 << 20);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 8 << 20);
    std::free(large);

    for (const auto format : {SurfacePixelFormat::nv12VideoRange, SurfacePixelFormat::bgra}) {
        auto surface = DisplaySurface::make(format, 1280, 720).surface;
        ASSERT_NE(surface, nullptr);
        std::uint8_t* base = surface->baseAddress();
        const std::size_t size = surface->allocationSize();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % DisplaySurface::rowAlignment, 0u);
        std::memset(base, 0x80, size);
        const std::uint8_t* last = base + size - 1;
        surface.reset();
        EXPECT_FALSE(isMapped(base)) << "the picture's first page is still this process's";
        EXPECT_FALSE(isMapped(last)) << "the picture's last page is still this process's";
    }
}

} // namespace
} // namespace ov::video::display_surface_test
