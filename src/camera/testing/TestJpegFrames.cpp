/*
 * Makes interleaved three-byte YCbCr pictures, computed or taken from an ffmpeg run, and codes
 * such pictures as JPEG in memory with libjpeg. Both picture makers emit rows without padding, the
 * layout the encoder steps through, so their results can go straight into it. Nothing is kept
 * between calls.
 */
#include "camera/testing/TestJpegFrames.h"

#include "camera/testing/TestSourceFrames.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>

namespace ov::camera::testing {

std::vector<std::uint8_t> TestJpegFrames::encode(PixelSize size, std::span<const std::uint8_t> ycbcr, int chromaStepX,
                                                 int chromaStepY, int quality, Restarts restarts) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Installed before jpeg_create_compress, which can already report through it. libjpeg's
    // standard handler ends the process on a fatal error, so no failure is returned.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* coded = nullptr;
    unsigned long codedSize = 0;
    // Given null and zero, libjpeg allocates and grows the buffer itself, and leaves freeing it to
    // the caller.
    jpeg_mem_dest(&info, &coded, &codedSize);
    info.image_width = static_cast<JDIMENSION>(size.width);
    info.image_height = static_cast<JDIMENSION>(size.height);
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, TRUE);
    // Set after the defaults and colour space, which write sampling factors of their own. Steps 2
    // and 1 make luma 2x1 against chroma 1x1: chroma at half width and full height.
    info.comp_info[0].h_samp_factor = chromaStepX;
    info.comp_info[0].v_samp_factor = chromaStepY;
    for (int component = 1; component < 3; ++component) {
        info.comp_info[component].h_samp_factor = 1;
        info.comp_info[component].v_samp_factor = 1;
    }
    info.restart_in_rows = restarts.rows;
    // Rows win when both are given: libjpeg works out the interval from them once it knows the
    // blocks in a row.
    info.restart_interval = restarts.rows > 0 ? 0 : static_cast<unsigned int>(restarts.blocks);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(ycbcr.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after finishing, which flushes the last bytes and sets the final pointer and
    // size.
    std::vector<std::uint8_t> frame(coded, coded + codedSize);
    jpeg_destroy_compress(&info);
    std::free(coded);
    return frame;
}

std::vector<std::uint8_t> TestJpegFrames::pattern(PixelSize size, unsigned seed) {
    const auto width = static_cast<std::size_t>(size.width);
    const auto height = static_cast<std::size_t>(size.height);
    std::vector<std::uint8_t> pixels(width * height * 3);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* pixel = pixels.data() + (y * width + x) * 3;
            pixel[0] = static_cast<std::uint8_t>((x + y + seed * 7) / 4 % 200 + (noise >> 26));
            // Chroma stays within 64 to 198: a ramp of 0 to 127 plus noise of 0 to 7. At x = 320
            // of 640 it is 128 plus noise.
            pixel[1] = static_cast<std::uint8_t>(64 + (x * 128 / width) + (noise >> 29));
            pixel[2] = static_cast<std::uint8_t>(64 + (y * 128 / height) + ((noise >> 13) & 7));
        }
    }
    return pixels;
}

std::optional<std::vector<std::vector<std::uint8_t>>> TestJpegFrames::testSource(PixelSize size, int count) {
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    const auto planar = TestSourceFrames::run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                               "testsrc2=size=" + sizeText + ":rate=30", "-frames:v",
                                               std::to_string(count), "-pix_fmt", "yuvj444p", "-f", "rawvideo", "-"});
    const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    if (!planar || planar->size() != pixels * 3 * static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    for (int index = 0; index < count; ++index) {
        const std::uint8_t* planes = planar->data() + pixels * 3 * static_cast<std::size_t>(index);
        std::vector<std::uint8_t> frame(pixels * 3);
        // Gathers three full planes into pixels: with 8 pixels a picture, pixel 3 takes planes[3],
        // [11] and [19] into frame[9] to [11].
        for (std::size_t at = 0; at < pixels; ++at) {
            frame[at * 3] = planes[at];
            frame[at * 3 + 1] = planes[pixels + at];
            frame[at * 3 + 2] = planes[2 * pixels + at];
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace ov::camera::testing
