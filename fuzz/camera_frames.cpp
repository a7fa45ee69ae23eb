// A camera's filled capture buffer as a device may hand it over, turned into the NV12 picture of
// the raster asked for: an MJPEG frame through libjpeg-turbo (libavcodec for the layouts it does not
// take), raw YUYV and NV12 frames of the negotiated size and line length, scaled by libswscale
// (FuzzCameraFrame.h says how the input is read). The buffer lies in a mapping of exactly its size (and the decoder's padding, when the
// input says the buffer has it to spare) that ends where a page nobody may read begins, so reading
// past it is caught, by the decoders and libswscale too (they are not instrumented). Nothing may
// crash; a converted picture has the raster's size, rounded up to even sides; and converting the
// same raw frame again gives the same outcome and the same picture.

#include "FuzzCameraFrame.h"

#include "camera/capture/CameraFrameConverter.h"

extern "C" {
#include <libavutil/log.h>
}

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

using namespace ov;
using camera::CameraFrameConverter;

constexpr std::size_t decoderPadding = 64;

/// `length` bytes that end at a page that may not be read or written.
class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t length) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        mapped_ = (length + page - 1) / page * page + page;
        void* map = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            __builtin_trap();
        }
        base_ = static_cast<std::uint8_t*>(map);
        ::mprotect(base_ + mapped_ - page, page, PROT_NONE);
        bytes_ = base_ + mapped_ - page - length;
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { ::munmap(base_, mapped_); }

    std::uint8_t* data() const noexcept { return bytes_; }

private:
    std::size_t mapped_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* bytes_ = nullptr;
};

bool samePictures(const PixelBuffer& a, const PixelBuffer& b) {
    const auto size = a.size();
    for (std::size_t index = 0; index < 2; ++index) {
        const auto one = a.plane(index);
        const auto other = b.plane(index);
        const auto rows = static_cast<std::size_t>(index == 0 ? size.height : (size.height + 1) / 2);
        const auto rowBytes = static_cast<std::size_t>(index == 0 ? size.width : (size.width + 1) / 2 * 2);
        for (std::size_t row = 0; row < rows; ++row) {
            if (std::memcmp(one.bytes.data() + row * one.stride, other.bytes.data() + row * other.stride,
                            rowBytes) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The decoder's complaints about damaged pictures would only fill the log, as the program quiets them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::CameraFrameInput::read(std::span(data, size));
    if (!input) {
        return 0;
    }
    static constexpr std::uint32_t formats[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12,
                                                V4L2_PIX_FMT_RGB24};
    const std::size_t spare = input->spare ? decoderPadding : 0;
    const std::size_t length = input->bytes.size();
    const GuardedBytes buffer(length + spare);
    if (length > 0) {
        std::memcpy(buffer.data(), input->bytes.data(), length);
    }
    const camera::CameraBufferView view{formats[input->format],
                                        PixelSize{input->width, input->height},
                                        input->bytesPerLine,
                                        input->fullRange,
                                        std::span<std::uint8_t>(buffer.data(), length),
                                        spare};
    const PixelSize raster{input->rasterWidth, input->rasterHeight};
    const PixelSize expected{(raster.width + 1) / 2 * 2, (raster.height + 1) / 2 * 2};

    CameraFrameConverter converter(2);
    const auto first = converter.convert(view, raster);
    const auto again = converter.convert(view, raster);
    for (const auto* result : {&first, &again}) {
        const bool converted = result->outcome == CameraFrameConverter::Outcome::converted;
        if ((result->picture != nullptr) != converted || (converted && result->picture->size() != expected)) {
            __builtin_trap();
        }
    }
    // A raw frame is only scaled, the same way every time; the JPEG decoder keeps state from one
    // picture to the next (tables, fields), so a damaged JPEG may decode once and not again.
    const bool isRaw = input->format == 1 || input->format == 2;
    if (isRaw && (first.outcome != again.outcome || (first.picture && !samePictures(*first.picture, *again.picture)))) {
        __builtin_trap();
    }
    return 0;
}
