#include "camera/capture/CameraFrameConverter.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace ov::camera_frame_converter_test {

using namespace ov::camera;

/// A device's buffer: `used` bytes of frame and `spare` bytes after them, and right behind those a
/// page that may not be read, as the end of a mapped capture buffer can be. libswscale is not
/// instrumented, so the page is what catches it reading past the buffer.
class GuardedBuffer {
public:
    GuardedBuffer(std::size_t used, std::size_t spare) : used_(used), spare_(spare) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        mapped_ = (used + spare + page - 1) / page * page + page;
        void* map = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            throw std::runtime_error("no mapping");
        }
        base_ = static_cast<std::uint8_t*>(map);
        ::mprotect(base_ + mapped_ - page, page, PROT_NONE);
        bytes_ = base_ + mapped_ - page - used - spare;
        for (std::size_t i = 0; i < used + spare; ++i) {
            bytes_[i] = static_cast<std::uint8_t>(16 + i * 7 % 200);
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() { ::munmap(base_, mapped_); }

    CameraBufferView view(std::uint32_t format, PixelSize size, std::size_t bytesPerLine) const {
        return CameraBufferView{format, size, bytesPerLine, false, std::span<std::uint8_t>(bytes_, used_), spare_};
    }

private:
    std::size_t used_;
    std::size_t spare_;
    std::size_t mapped_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* bytes_ = nullptr;
};

struct RawCase {
    const char* name;
    std::uint32_t format;
    PixelSize size;
    std::size_t used;
    std::size_t spare;
    PixelSize raster;
};

TEST(CameraFrameConverter, ReadsARawFrameOnlyWithinItsBufferWhateverItsSidesAndSpareBytes) {
    const RawCase cases[] = {
        // Scaled, the scaler reads its source lines in blocks past the last pixel of the last line.
        {"YUYV filling its buffer, scaled up", V4L2_PIX_FMT_YUYV, {32, 16}, 32 * 16 * 2, 0, {137, 119}},
        {"NV12 filling its buffer, scaled up", V4L2_PIX_FMT_NV12, {32, 16}, 32 * 16 * 3 / 2, 0, {59, 71}},
        // Of an odd height, NV12 has half a chroma line less than whole lines would need.
        {"NV12 of an odd height", V4L2_PIX_FMT_NV12, {640, 33}, 640 * 33 * 3 / 2, 64, {640, 33}},
        {"NV12 of an odd height, scaled", V4L2_PIX_FMT_NV12, {640, 33}, 640 * 33 * 3 / 2, 64, {320, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardedBuffer buffer(c.used, c.spare);
        CameraFrameConverter converter;
        const auto result = converter.convert(buffer.view(c.format, c.size, 0), c.raster);
        ASSERT_EQ(result.outcome, CameraFrameConverter::Outcome::converted);
        EXPECT_EQ(result.picture->size(), (PixelSize{(c.raster.width + 1) / 2 * 2, (c.raster.height + 1) / 2 * 2}));
    }
}

} // namespace ov::camera_frame_converter_test
