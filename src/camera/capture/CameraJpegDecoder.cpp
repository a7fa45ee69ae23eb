#include "camera/capture/CameraJpegDecoder.h"

#include "camera/capture/JpegRestartCuts.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace ov::camera {

namespace {

// libjpeg-turbo's SIMD code wants its sample rows aligned and a little longer than their samples.
constexpr std::size_t arenaAlignment = 64;
constexpr std::size_t sampleRowRounding = 128;
constexpr int blockSide = DCTSIZE;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

/// At most this many bands at once, and no band of fewer pixels than this: below it the hand-off
/// to another thread costs a fair part of what the band saves.
constexpr int mostBandsAtOnce = mostJpegBands;
constexpr std::int64_t leastBandPixels = 256 * 1024;

constexpr std::uint8_t endOfImage[2] = {0xFF, JPEG_EOI};

/// The processors this process may run on.
int usableProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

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

    /// Ready for the next frame: the arena holds what the last ones wanted, no warning is counted.
    void restart() {
        abandon();
        growArena();
        errors.manager.num_warnings = 0;
    }

    /// Takes the layouts the decoder reads as planes; false for the rest.
    bool takeLayout(Header& header) {
        // Sampling factors count in units of the largest: 4:2:2 may come as luma 2x1 and chroma
        // 1x1, or as luma 2x2 and chroma 1x2. Each call of the library reads up to 16 rows of a plane.
        const jpeg_component_info* components = info.comp_info;
        const bool threeInYCbCr =
            info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr && info.data_precision == 8;
        const int lumaX = threeInYCbCr ? components[0].h_samp_factor : 0;
        const int lumaY = threeInYCbCr ? components[0].v_samp_factor : 0;
        const int chromaX = threeInYCbCr ? components[1].h_samp_factor : 0;
        const int chromaY = threeInYCbCr ? components[1].v_samp_factor : 0;
        const bool taken = threeInYCbCr && components[2].h_samp_factor == chromaX &&
                           components[2].v_samp_factor == chromaY && lumaX >= 1 && lumaX <= 2 && lumaY >= 1 &&
                           lumaY <= 2 && chromaX >= 1 && chromaY >= 1 && lumaX % chromaX == 0 && lumaY % chromaY == 0 &&
                           lumaX / chromaX >= lumaY / chromaY;
        if (!taken) {
            return false;
        }
        info.raw_data_out = TRUE;
        info.out_color_space = JCS_YCbCr;
        info.dct_method = JDCT_ISLOW;
        header.width = static_cast<int>(info.image_width);
        header.height = static_cast<int>(info.image_height);
        header.chromaStepX = lumaX / chromaX;
        header.chromaStepY = lumaY / chromaY;
        return true;
    }

    /// Room for a row of the widest plane; before the library is called.
    void fitScratch(const Plane& luma, const Plane& cb, const Plane& cr) {
        const std::size_t widest = std::max({luma.stride, cb.stride, cr.stride});
        if (scratchRow.size() < widest) {
            scratchRow.resize(widest);
        }
    }

    /// Decodes the picture whose header was read into the planes from their rows `lumaFirst` and
    /// `chromaFirst` on. The library's errors jump back to the caller's setjmp.
    Status readRows(const Plane& luma, const Plane& cb, const Plane& cr, std::size_t lumaFirst, std::size_t chromaFirst,
                    RowsDecoded* decoded) {
        if (!jpeg_start_decompress(&info)) {
            abandon();
            return Status::corrupt;
        }
        // One call reads one row of MCUs: each plane's vertical sampling factor times 8 rows.
        const int lumaRows = info.max_v_samp_factor * blockSide;
        const int chromaRows = info.comp_info[1].v_samp_factor * blockSide;
        JSAMPROW lumaRowPointers[2 * blockSide];
        JSAMPROW cbRowPointers[2 * blockSide];
        JSAMPROW crRowPointers[2 * blockSide];
        JSAMPARRAY planes[3] = {lumaRowPointers, cbRowPointers, crRowPointers};
        std::uint8_t* const scratch = scratchRow.data();
        const auto row = [scratch](const Plane& plane, std::size_t index) {
            return index < plane.rows ? plane.bytes + index * plane.stride : scratch;
        };
        std::size_t chromaRow = chromaFirst;
        while (info.output_scanline < info.output_height) {
            const std::size_t lumaRow = lumaFirst + info.output_scanline;
            for (int k = 0; k < lumaRows; ++k) {
                lumaRowPointers[k] = row(luma, lumaRow + static_cast<std::size_t>(k));
            }
            for (int k = 0; k < chromaRows; ++k) {
                cbRowPointers[k] = row(cb, chromaRow + static_cast<std::size_t>(k));
                crRowPointers[k] = row(cr, chromaRow + static_cast<std::size_t>(k));
            }
            if (jpeg_read_raw_data(&info, planes, static_cast<JDIMENSION>(lumaRows)) == 0) {
                // Whole input never suspends; no progress means the data ran out.
                abandon();
                return Status::corrupt;
            }
            chromaRow += static_cast<std::size_t>(chromaRows);
            if (decoded) {
                decoded->rowsDecoded(lumaRow, lumaFirst + std::min(info.output_scanline, info.output_height));
            }
        }
        jpeg_finish_decompress(&info);
        isBegun = false;
        return errors.manager.num_warnings > 0 ? Status::corrupt : Status::ok;
    }
};

/// One band of a frame: where its entropy-coded data lies in the frame, the rows it fills, and the
/// decompressor that reads it.
struct CameraJpegDecoder::Band {
    /// A source of bytes in a few pieces read one after another, with the end of the image given when
    /// they run out (a warning: the frame is then corrupt).
    struct Pieces {
        static constexpr std::size_t mostPieces = 5;

        jpeg_source_mgr manager{};
        std::array<std::span<const std::uint8_t>, mostPieces> pieces{};
        std::size_t count = 0;
        std::size_t next = 0;

        Pieces() {
            manager.init_source = [](j_decompress_ptr info) {
                auto& self = of(info);
                self.next = 0;
                self.manager.next_input_byte = nullptr;
                self.manager.bytes_in_buffer = 0;
            };
            manager.fill_input_buffer = [](j_decompress_ptr info) -> boolean {
                auto& self = of(info);
                while (self.next < self.count && self.pieces[self.next].empty()) {
                    ++self.next;
                }
                if (self.next < self.count) {
                    self.manager.next_input_byte = self.pieces[self.next].data();
                    self.manager.bytes_in_buffer = self.pieces[self.next].size();
                    ++self.next;
                    return TRUE;
                }
                WARNMS(info, JWRN_JPEG_EOF);
                self.manager.next_input_byte = endOfImage;
                self.manager.bytes_in_buffer = sizeof endOfImage;
                return TRUE;
            };
            manager.skip_input_data = [](j_decompress_ptr info, long count) {
                auto& source = *info->src;
                if (count <= 0) {
                    return;
                }
                auto left = static_cast<std::size_t>(count);
                while (left > source.bytes_in_buffer) {
                    left -= source.bytes_in_buffer;
                    source.bytes_in_buffer = 0;
                    source.fill_input_buffer(info);
                }
                source.next_input_byte += left;
                source.bytes_in_buffer -= left;
            };
            manager.resync_to_restart = jpeg_resync_to_restart;
            manager.term_source = [](j_decompress_ptr) {};
        }

        static Pieces& of(j_decompress_ptr info) { return *reinterpret_cast<Pieces*>(info->src); }
    };

    std::size_t begin = 0;
    std::size_t end = 0;
    /// The last band reads on to the frame's own end; the others are ended after their data.
    bool isLast = false;
    std::size_t lumaFirst = 0;
    std::size_t chromaFirst = 0;
    /// The band's height, as the start-of-frame segment gives it.
    std::uint8_t height[2] = {0, 0};
    Library library;
    Pieces source;
    Status status = Status::ok;
};

/// The bands of a frame and the threads that decode all but the first, started once.
struct CameraJpegDecoder::Bands {
    struct Worker {
        std::binary_semaphore go{0};
        std::jthread thread;
    };

    std::array<std::unique_ptr<Band>, mostBandsAtOnce> bands;
    std::array<Worker, mostBandsAtOnce - 1> workers;
    int threads = 0;
    std::counting_semaphore<mostBandsAtOnce> done{0};
    std::atomic<bool> stopping{false};
    /// The frame being decoded and where it goes, set before the workers are let go.
    std::span<const std::uint8_t> frame;
    std::size_t heightAt = 0;
    std::size_t entropyStart = 0;
    Plane luma, cb, cr;
    RowsDecoded* decoded = nullptr;
    /// The frame's cuts, the room kept from frame to frame.
    std::vector<RestartCut> cuts;

    explicit Bands(int mostBands) {
        for (int index = 0; index < mostBands; ++index) {
            bands[static_cast<std::size_t>(index)] = std::make_unique<Band>();
        }
        for (int index = 1; index < mostBands; ++index) {
            try {
                workers[static_cast<std::size_t>(index - 1)].thread = std::jthread([this, index] { work(index); });
            } catch (const std::system_error&) {
                break;
            }
            threads = index;
        }
    }
    ~Bands() {
        stopping.store(true, std::memory_order_relaxed);
        for (int index = 0; index < threads; ++index) {
            auto& worker = workers[static_cast<std::size_t>(index)];
            worker.go.release();
            worker.thread.join();
        }
    }
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    void work(int index) {
        const std::string name = "CameraJpegBand" + std::to_string(index);
        pthread_setname_np(pthread_self(), name.c_str());
        Worker& worker = workers[static_cast<std::size_t>(index - 1)];
        for (;;) {
            worker.go.acquire();
            if (stopping.load(std::memory_order_relaxed)) {
                return;
            }
            Band& band = *bands[static_cast<std::size_t>(index)];
            band.status = decode(band);
            done.release();
        }
    }

    /// Decodes one band into its rows of the planes: the frame's headers with the band's height,
    /// then the band's data, then (but for the last) the end of the image.
    Status decode(Band& band) noexcept {
        Library& library = band.library;
        // Only the first frames grow the band's memory; a band that cannot have it is not decoded
        // (nothing may leave here: the caller waits for every band).
        try {
            library.restart();
            library.fitScratch(luma, cb, cr);
        } catch (const std::bad_alloc&) {
            return Status::corrupt;
        }
        Band::Pieces& source = band.source;
        source.pieces[0] = frame.first(heightAt);
        source.pieces[1] = std::span<const std::uint8_t>(band.height, 2);
        source.pieces[2] = frame.subspan(heightAt + 2, entropyStart - heightAt - 2);
        source.pieces[3] = band.isLast ? frame.subspan(band.begin) : frame.subspan(band.begin, band.end - band.begin);
        source.pieces[4] = band.isLast ? std::span<const std::uint8_t>() : std::span(endOfImage);
        source.count = Band::Pieces::mostPieces;
        jpeg_decompress_struct& info = library.info;
        info.src = &source.manager;
        if (setjmp(library.errors.jump)) {
            jpeg_abort_decompress(&info);
            library.isBegun = false;
            return Status::corrupt;
        }
        library.isBegun = true;
        Header header;
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || library.errors.manager.num_warnings > 0 ||
            !library.takeLayout(header)) {
            library.abandon();
            return Status::corrupt;
        }
        return library.readRows(luma, cb, cr, band.lumaFirst, band.chromaFirst, decoded);
    }
};

int CameraJpegDecoder::machineBands() noexcept { return std::min(mostBandsAtOnce, usableProcessors()); }

CameraJpegDecoder::CameraJpegDecoder(int mostBands)
    : library_(std::make_unique<Library>()), mostBands_(std::clamp(mostBands, 1, mostBandsAtOnce)) {}

CameraJpegDecoder::~CameraJpegDecoder() = default;

// Between each setjmp and the library calls it guards only plain values live: the jump back
// skips no destructor.
CameraJpegDecoder::Status CameraJpegDecoder::readHeader(std::span<const std::uint8_t> jpeg, Header& header) {
    Library& library = *library_;
    library.restart();
    jpeg_ = {};
    plannedBands_ = 0;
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
    if (!library.takeLayout(header)) {
        library.abandon();
        return Status::unsupported;
    }
    jpeg_ = jpeg;
    return Status::ok;
}

bool CameraJpegDecoder::planBands() {
    const jpeg_decompress_struct& info = library_->info;
    const std::int64_t pixels = static_cast<std::int64_t>(info.image_width) * info.image_height;
    int count = static_cast<int>(std::min<std::int64_t>(mostBands_, pixels / leastBandPixels));
    if (count < 2 || info.restart_interval == 0 || info.progressive_mode || info.arith_code ||
        info.comps_in_scan != 3) {
        return false;
    }
    const std::int64_t mcuWidth = info.max_h_samp_factor * blockSide;
    const std::int64_t mcuHeight = info.max_v_samp_factor * blockSide;
    const auto layout = RestartLayout::of((info.image_width + mcuWidth - 1) / mcuWidth,
                                          (info.image_height + mcuHeight - 1) / mcuHeight, info.restart_interval);
    if (!bands_) {
        bands_ = std::make_unique<Bands>(mostBands_);
    }
    count = static_cast<int>(std::min<std::int64_t>({count, layout.groups(), bands_->threads + 1}));
    if (count < 2) {
        return false;
    }
    const std::size_t entropyStart = static_cast<std::size_t>(info.src->next_input_byte - jpeg_.data());
    const std::size_t heightAt = jpegHeightOffset(jpeg_, entropyStart);
    if (heightAt == 0) {
        return false;
    }
    Bands& bands = *bands_;
    if (bands.cuts.capacity() < static_cast<std::size_t>(layout.groups())) {
        bands.cuts.reserve(static_cast<std::size_t>(layout.groups()));
    }
    std::size_t entropyEnd = 0;
    if (!findRestartCuts(jpeg_, entropyStart, layout, bands.cuts, entropyEnd)) {
        return false;
    }
    std::array<const RestartCut*, mostBandsAtOnce> chosen{};
    count = chooseRestartCuts(bands.cuts, count, entropyStart, entropyEnd, layout, chosen);
    if (count < 2) {
        return false;
    }
    bands.frame = jpeg_;
    bands.heightAt = heightAt;
    bands.entropyStart = entropyStart;
    const std::int64_t chromaHeight = info.comp_info[1].v_samp_factor * blockSide;
    for (int index = 0; index < count; ++index) {
        Band& band = *bands.bands[static_cast<std::size_t>(index)];
        const RestartCut* const from = chosen[static_cast<std::size_t>(index)];
        const bool isLast = index + 1 == count;
        const RestartCut* const to = isLast ? nullptr : chosen[static_cast<std::size_t>(index + 1)];
        const std::int64_t firstRow = from ? layout.rowOf(from->segment) : 0;
        const std::int64_t lastRow = to ? layout.rowOf(to->segment) : layout.mcuRows;
        const std::int64_t height = isLast ? static_cast<std::int64_t>(info.image_height) - firstRow * mcuHeight
                                           : (lastRow - firstRow) * mcuHeight;
        band.begin = from ? from->after : entropyStart;
        // The last band reads on to the frame's end; the others end where the next band's marker is.
        band.end = to ? to->markerAt : jpeg_.size();
        band.isLast = isLast;
        band.lumaFirst = static_cast<std::size_t>(firstRow * mcuHeight);
        band.chromaFirst = static_cast<std::size_t>(firstRow * chromaHeight);
        band.height[0] = static_cast<std::uint8_t>(height >> 8);
        band.height[1] = static_cast<std::uint8_t>(height);
    }
    plannedBands_ = count;
    return true;
}

CameraJpegDecoder::Status CameraJpegDecoder::readBands(const Plane& luma, const Plane& cb, const Plane& cr,
                                                       RowsDecoded* decoded) {
    Bands& bands = *bands_;
    // The whole frame's decompressor has read the header only; the bands read the rest.
    library_->abandon();
    bands.luma = luma;
    bands.cb = cb;
    bands.cr = cr;
    bands.decoded = decoded;
    const int count = plannedBands_;
    for (int index = 1; index < count; ++index) {
        bands.workers[static_cast<std::size_t>(index - 1)].go.release();
    }
    Status status = bands.decode(*bands.bands[0]);
    // Every band is waited for: none writes into the planes once this returns.
    for (int index = 1; index < count; ++index) {
        bands.done.acquire();
    }
    for (int index = 1; index < count; ++index) {
        if (bands.bands[static_cast<std::size_t>(index)]->status != Status::ok) {
            status = Status::corrupt;
        }
    }
    lastBands_ = count;
    return status;
}

CameraJpegDecoder::Status CameraJpegDecoder::readPlanes(const Plane& luma, const Plane& cb, const Plane& cr,
                                                        RowsDecoded* decoded) {
    Library& library = *library_;
    if (!library.isBegun || jpeg_.empty()) {
        return Status::corrupt;
    }
    if (planBands()) {
        jpeg_ = {};
        return readBands(luma, cb, cr, decoded);
    }
    jpeg_ = {};
    lastBands_ = 1;
    library.fitScratch(luma, cb, cr);
    jpeg_decompress_struct& info = library.info;
    if (setjmp(library.errors.jump)) {
        jpeg_abort_decompress(&info);
        library.isBegun = false;
        return Status::corrupt;
    }
    return library.readRows(luma, cb, cr, 0, 0, decoded);
}

} // namespace ov::camera
