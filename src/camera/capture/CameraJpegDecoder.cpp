#include "camera/capture/CameraJpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace ov::camera {

namespace {

// libjpeg-turbo's SIMD code wants its sample rows aligned and a little longer than their samples.
constexpr std::size_t arenaAlignment = 64;
constexpr std::size_t sampleRowRounding = 128;
constexpr int blockSide = DCTSIZE;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

} // namespace

/// The library's decompressor with its errors turned into a jump back, its messages silenced and
/// its per-frame memory taken from an arena that lives as long as the decoder.
struct CameraJpegDecoder::Library {
    struct Errors {
        jpeg_error_mgr manager{};
        std::jmp_buf jump{};
    };

    jpeg_decompress_struct info{};
    Errors errors;
    /// The library's own memory methods, for its permanent pool and for what the arena cannot hold.
    jpeg_memory_mgr own{};
    /// The frame pool's arena: `used` of `capacity` bytes; `wanted`, the most a frame asked for.
    std::unique_ptr<std::byte[]> arena;
    std::byte* arenaStart = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t wanted = 0;
    bool isBegun = false;
    /// Where rows of the last blocks past a plane's end are written.
    std::vector<std::uint8_t> scratchRow;

    Library() {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = [](j_common_ptr common) {
            auto* errors = reinterpret_cast<Errors*>(common->err);
            std::longjmp(errors->jump, 1);
        };
        errors.manager.emit_message = [](j_common_ptr common, int level) {
            if (level < 0) {
                ++common->err->num_warnings;
            }
        };
        errors.manager.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&info);
        info.client_data = this;
        own = *info.mem;
        info.mem->alloc_small = &allocSmall;
        info.mem->alloc_large = &allocLarge;
        info.mem->alloc_sarray = &allocSamples;
        info.mem->alloc_barray = &allocBlocks;
        info.mem->free_pool = &freePool;
    }
    ~Library() { jpeg_destroy_decompress(&info); }

    static Library& of(j_common_ptr common) { return *static_cast<Library*>(common->client_data); }

    /// Bytes of the frame pool's arena, or null when it is full (the library's own allocator then
    /// serves, and the arena grows before the next frame).
    void* take(std::size_t size) {
        const std::size_t start = roundUp(used, arenaAlignment);
        const std::size_t end = start + roundUp(size, arenaAlignment);
        wanted = std::max(wanted, end);
        if (end > capacity) {
            used = end;
            return nullptr;
        }
        used = end;
        return arenaStart + start;
    }

    /// Makes the arena hold what the largest frame so far wanted; only between frames.
    void growArena() {
        used = 0;
        if (wanted <= capacity) {
            return;
        }
        capacity = roundUp(wanted + wanted / 4, 4096);
        arena.reset(new std::byte[capacity + arenaAlignment]);
        const auto address = reinterpret_cast<std::uintptr_t>(arena.get());
        arenaStart = arena.get() + (roundUp(address, arenaAlignment) - address);
    }

    static void* allocSmall(j_common_ptr common, int pool, std::size_t size) {
        auto& self = of(common);
        if (pool == JPOOL_IMAGE) {
            if (void* bytes = self.take(size)) {
                return bytes;
            }
        }
        return self.own.alloc_small(common, pool, size);
    }
    static void* allocLarge(j_common_ptr common, int pool, std::size_t size) {
        auto& self = of(common);
        if (pool == JPOOL_IMAGE) {
            if (void* bytes = self.take(size)) {
                return bytes;
            }
        }
        return self.own.alloc_large(common, pool, size);
    }
    static JSAMPARRAY allocSamples(j_common_ptr common, int pool, JDIMENSION samplesPerRow, JDIMENSION rows) {
        auto& self = of(common);
        if (pool == JPOOL_IMAGE && rows > 0) {
            const std::size_t rowBytes = roundUp(samplesPerRow * sizeof(JSAMPLE), sampleRowRounding);
            auto* pointers = static_cast<JSAMPROW*>(self.take(rows * sizeof(JSAMPROW)));
            auto* samples = static_cast<std::byte*>(self.take(rows * rowBytes));
            if (pointers && samples) {
                for (JDIMENSION row = 0; row < rows; ++row) {
                    pointers[row] = reinterpret_cast<JSAMPROW>(samples + row * rowBytes);
                }
                return pointers;
            }
        }
        return self.own.alloc_sarray(common, pool, samplesPerRow, rows);
    }
    static JBLOCKARRAY allocBlocks(j_common_ptr common, int pool, JDIMENSION blocksPerRow, JDIMENSION rows) {
        auto& self = of(common);
        if (pool == JPOOL_IMAGE && rows > 0) {
            const std::size_t rowBytes = roundUp(blocksPerRow * sizeof(JBLOCK), arenaAlignment);
            auto* pointers = static_cast<JBLOCKROW*>(self.take(rows * sizeof(JBLOCKROW)));
            auto* blocks = static_cast<std::byte*>(self.take(rows * rowBytes));
            if (pointers && blocks) {
                for (JDIMENSION row = 0; row < rows; ++row) {
                    pointers[row] = reinterpret_cast<JBLOCKROW>(blocks + row * rowBytes);
                }
                return pointers;
            }
        }
        return self.own.alloc_barray(common, pool, blocksPerRow, rows);
    }
    static void freePool(j_common_ptr common, int pool) {
        auto& self = of(common);
        if (pool == JPOOL_IMAGE) {
            self.used = 0;
        }
        self.own.free_pool(common, pool);
    }

    void abandon() {
        if (isBegun) {
            jpeg_abort_decompress(&info);
            isBegun = false;
        }
    }
};

CameraJpegDecoder::CameraJpegDecoder() : library_(std::make_unique<Library>()) {}

CameraJpegDecoder::~CameraJpegDecoder() = default;

// Between each setjmp and the library calls it guards only plain values live: the jump back
// skips no destructor.
CameraJpegDecoder::Status CameraJpegDecoder::readHeader(std::span<const std::uint8_t> jpeg, Header& header) {
    Library& library = *library_;
    library.abandon();
    library.growArena();
    library.errors.manager.num_warnings = 0;
    jpeg_decompress_struct& info = library.info;
    if (setjmp(library.errors.jump)) {
        jpeg_abort_decompress(&info);
        library.isBegun = false;
        return Status::corrupt;
    }
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    library.isBegun = true;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        library.abandon();
        return Status::corrupt;
    }
    if (library.errors.manager.num_warnings > 0) {
        library.abandon();
        return Status::corrupt;
    }
    // Sampling factors count in units of the largest: 4:2:2 may come as luma 2x1 and chroma 1x1, or
    // as luma 2x2 and chroma 1x2. Each call of the library reads up to 16 rows of a plane.
    const jpeg_component_info* components = info.comp_info;
    const bool threeInYCbCr = info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr && info.data_precision == 8;
    const int lumaX = threeInYCbCr ? components[0].h_samp_factor : 0;
    const int lumaY = threeInYCbCr ? components[0].v_samp_factor : 0;
    const int chromaX = threeInYCbCr ? components[1].h_samp_factor : 0;
    const int chromaY = threeInYCbCr ? components[1].v_samp_factor : 0;
    const bool taken = threeInYCbCr && components[2].h_samp_factor == chromaX &&
                       components[2].v_samp_factor == chromaY && lumaX >= 1 && lumaX <= 2 && lumaY >= 1 &&
                       lumaY <= 2 && chromaX >= 1 && chromaY >= 1 && lumaX % chromaX == 0 && lumaY % chromaY == 0 &&
                       lumaX / chromaX >= lumaY / chromaY;
    if (!taken) {
        library.abandon();
        return Status::unsupported;
    }
    const int stepX = lumaX / chromaX;
    const int stepY = lumaY / chromaY;
    info.raw_data_out = TRUE;
    info.out_color_space = JCS_YCbCr;
    info.dct_method = JDCT_ISLOW;
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.chromaStepX = stepX;
    header.chromaStepY = stepY;
    return Status::ok;
}

CameraJpegDecoder::Status CameraJpegDecoder::readPlanes(const Plane& luma, const Plane& cb, const Plane& cr) {
    Library& library = *library_;
    if (!library.isBegun) {
        return Status::corrupt;
    }
    jpeg_decompress_struct& info = library.info;
    const std::size_t widest = std::max({luma.stride, cb.stride, cr.stride});
    if (library.scratchRow.size() < widest) {
        library.scratchRow.resize(widest);
    }
    std::uint8_t* const scratch = library.scratchRow.data();
    if (setjmp(library.errors.jump)) {
        jpeg_abort_decompress(&info);
        library.isBegun = false;
        return Status::corrupt;
    }
    if (!jpeg_start_decompress(&info)) {
        library.abandon();
        return Status::corrupt;
    }
    // One call reads one row of MCUs: each plane's vertical sampling factor times 8 rows.
    const int lumaRows = info.max_v_samp_factor * blockSide;
    const int chromaRows = info.comp_info[1].v_samp_factor * blockSide;
    JSAMPROW lumaRowPointers[2 * blockSide];
    JSAMPROW cbRowPointers[2 * blockSide];
    JSAMPROW crRowPointers[2 * blockSide];
    JSAMPARRAY planes[3] = {lumaRowPointers, cbRowPointers, crRowPointers};
    const auto row = [scratch](const Plane& plane, std::size_t index) {
        return index < plane.rows ? plane.bytes + index * plane.stride : scratch;
    };
    std::size_t chromaRow = 0;
    while (info.output_scanline < info.output_height) {
        const std::size_t lumaRow = info.output_scanline;
        for (int k = 0; k < lumaRows; ++k) {
            lumaRowPointers[k] = row(luma, lumaRow + static_cast<std::size_t>(k));
        }
        for (int k = 0; k < chromaRows; ++k) {
            cbRowPointers[k] = row(cb, chromaRow + static_cast<std::size_t>(k));
            crRowPointers[k] = row(cr, chromaRow + static_cast<std::size_t>(k));
        }
        if (jpeg_read_raw_data(&info, planes, static_cast<JDIMENSION>(lumaRows)) == 0) {
            // Memory input never suspends; no progress means the data ran out.
            library.abandon();
            return Status::corrupt;
        }
        chromaRow += static_cast<std::size_t>(chromaRows);
    }
    jpeg_finish_decompress(&info);
    library.isBegun = false;
    return library.errors.manager.num_warnings > 0 ? Status::corrupt : Status::ok;
}

} // namespace ov::camera
