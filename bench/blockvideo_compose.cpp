// Block video on the processor: BC7 decoding in megapixels a second on one core, as a ratio to
// Pillow's own C decoder on the same blocks timed in the same run (aim: at least 2); LZ4 band reading
// as a ratio to liblz4's own decoder on the same bytes (aim: at least 0.9); and one full 2560 × 1440
// tile update through the composing core with two decoding threads, in milliseconds (the budget is
// 100 ms, the aim a tenth of it) and as the speed of memcpy of the drawn picture divided by ours;
// and the heap allocations of one steady render of a one-tile update, on the processor and on a
// surface that draws blocks itself (the drawing lists, quads and upload lists are reused: what is
// left is the answer's region list and lease, each target's tile list and the upload's completion).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <lz4.h>

#include "blockvideo/bands/LZ4Band.h"
#include "blockvideo/bc7/BC7Block.h"
#include "blockvideo/compose/TileComposingCore.h"
#include "blockvideo/probe/ProbeData.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "blockvideo/compose/TileIntake.h"
#include "core/format/ColourTags.h"
#include "pipeline/tiles/TileRegions.h"
#include "ports/tiles/BlockTileSurface.h"
#include "support/CallMeasure.h"
#include "support/RatioReporter.h"

namespace {

using namespace ov;
using namespace ov::blockvideo;

constexpr std::int64_t benchWidth = 2560;
constexpr std::int64_t benchHeight = 1440;
double fullUpdateWallNanoseconds = 0;

/// The blocks of a 2560 × 1440 picture, corpus tiles in turn, row by row over the block raster.
const std::vector<std::uint8_t>& pictureBlocks() {
    static const std::vector<std::uint8_t> blocks = [] {
        const auto data = ProbeData::load();
        const auto& corpus = data->corpus.tiles;
        std::vector<std::uint8_t> out;
        const std::int64_t across = benchWidth / 4;
        const std::int64_t down = benchHeight / 4;
        for (std::int64_t i = 0; i < across * down; ++i) {
            const std::size_t from = static_cast<std::size_t>(i) * 16 % corpus.size();
            out.insert(out.end(), corpus.begin() + static_cast<std::ptrdiff_t>(from),
                       corpus.begin() + static_cast<std::ptrdiff_t>(from + 16));
        }
        return out;
    }();
    return blocks;
}

/// Seconds Pillow takes to decode the same blocks as a DDS picture, the best of a few rounds.
double pillowSeconds() {
    static const double seconds = [] {
        const std::string dds = "/tmp/ov-bench-bc7.bin";
        std::ofstream(dds, std::ios::binary)
            .write(reinterpret_cast<const char*>(pictureBlocks().data()), static_cast<std::streamsize>(pictureBlocks().size()));
        const std::string script =
            "import io,struct,time\n"
            "from PIL import Image\n"
            "w,h=" + std::to_string(benchWidth) + "," + std::to_string(benchHeight) + "\n"
            "b=open('" + dds + "','rb').read()\n"
            "hd=struct.pack('<7I',124,0x81007,h,w,len(b),0,0)+b'\\0'*44+struct.pack('<8I',32,4,0x30315844,0,0,0,0,0)"
            "+struct.pack('<5I',0x1000,0,0,0,0)\n"
            "f=b'DDS '+hd+struct.pack('<5I',98,3,0,1,0)+b\n"
            "best=1e9\n"
            "for i in range(5):\n"
            "  t=time.perf_counter(); im=Image.open(io.BytesIO(f)); im.load(); best=min(best,time.perf_counter()-t)\n"
            "print(best)\n";
        const std::string path = "/tmp/ov-bench-pillow.py";
        std::ofstream(path) << script;
        FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>/dev/null").c_str(), "r");
        double result = 0;
        if (pipe != nullptr) {
            if (std::fscanf(pipe, "%lf", &result) != 1) {
                result = 0;
            }
            pclose(pipe);
        }
        return result;
    }();
    return seconds;
}

/// A composing core run on the bench's own thread: what it posts is kept to be run by hand, and
/// the band buffers it gives back come back for the next update, as the composer reuses them.
struct BenchCore {
    std::vector<TileComposeCommand> posted;
    std::vector<std::uint8_t> bandBuffer;
    TileComposingCore core{[this](TileComposeReport report) {
                               if (auto* recycled = std::get_if<TileComposeReport::Recycled>(&report.value)) {
                                   bandBuffer = std::move(recycled->bytes);
                               }
                           },
                           [this](TileComposeCommand c, TimeSpan) { posted.push_back(std::move(c)); }};
};

void BM_BC7DecodeOneCore(benchmark::State& state) {
    const auto& blocks = pictureBlocks();
    const std::size_t stride = static_cast<std::size_t>(benchWidth) * 4;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(benchHeight));
    for (auto _ : state) {
        BC7Block::decodeBlocks(blocks, static_cast<int>(benchWidth / 4), static_cast<int>(benchHeight / 4),
                               pixels.data(), stride, PixelOrder::bgra, true);
        benchmark::ClobberMemory();
    }
    const double megapixels = static_cast<double>(benchWidth * benchHeight) / 1e6;
    state.counters["Mpx_per_s"] = benchmark::Counter(megapixels * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

/// Compressible block data like a desktop's: runs of repeated blocks with some noise.
std::vector<std::uint8_t> bandSource() {
    std::vector<std::uint8_t> source = pictureBlocks();
    std::mt19937 random(3);
    for (std::size_t i = 0; i < source.size(); i += 16) {
        if (random() % 4 != 0) {
            std::memcpy(source.data() + i, source.data() + (i / 4096) * 4096, 16);
        }
    }
    return source;
}

void BM_LZ4BandRead(benchmark::State& state) {
    const auto source = bandSource();
    std::vector<std::uint8_t> band(LZ4Band::bound(source.size()));
    std::vector<std::uint8_t> scratch(LZ4Band::scratchSize());
    band.resize(LZ4Band::compress(source, band, scratch));
    std::vector<std::uint8_t> out(source.size());
    LZ4BandReader reader;
    for (auto _ : state) {
        reader.start(band, out.size());
        if (!reader.read(out.data(), out.size()) || !reader.finish()) {
            state.SkipWithError("band did not read");
        }
        benchmark::ClobberMemory();
    }
}

void BM_LZ4OwnDecoder(benchmark::State& state) {
    const auto source = bandSource();
    std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(source.size()))));
    const int length = LZ4_compress_default(reinterpret_cast<const char*>(source.data()), compressed.data(),
                                            static_cast<int>(source.size()), static_cast<int>(compressed.size()));
    std::vector<char> out(source.size());
    for (auto _ : state) {
        if (LZ4_decompress_safe(compressed.data(), out.data(), length, static_cast<int>(out.size())) < 0) {
            state.SkipWithError("liblz4 did not decode");
        }
        benchmark::ClobberMemory();
    }
}

void BM_FullUpdateTwoCores(benchmark::State& state) {
    const auto grid = *TileGrid::make({benchWidth, benchHeight});
    const auto& blocks = pictureBlocks();
    const auto update = *TileUpdateWriter::write(grid, grid.allTiles(), 4, 1, 1,
                                                 TileUpdateWriter::fromBlockRaster(grid, blocks, benchWidth / 4));
    BenchCore bench;
    auto& posted = bench.posted;
    auto& bandBuffer = bench.bandBuffer;
    auto& core = bench.core;
    TileComposeCommand prepare{TileComposeCommand::Prepare{ComposeStream{
        1, grid, *OverlayDrawable::make(grid, {benchWidth, benchHeight}), TilePresentation::overlay,
        TileRegions::count(grid), ColourTags::desktop, CaptureGeneration(1), {}, 2}}};
    core.handle(prepare);
    std::uint64_t sequence = 1;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TileIntake intake(1, update.header, {}, std::move(bandBuffer));
        intake.write(wire::FrameBodyChunk{0, 0, update.descriptor});
        intake.write(wire::FrameBodyChunk{1, 0, update.bands});
        auto body = std::get<TileBody>(intake.finish());
        body.header.sequence = ++sequence;
        TileComposeCommand compose{TileComposeCommand::Compose{std::move(body)}};
        core.handle(compose);
        for (auto& command : posted) {
            if (std::holds_alternative<TileComposeCommand::Rendered>(command.value)) {
                core.handle(command);
            }
        }
        posted.clear();
    }
    fullUpdateWallNanoseconds = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                                static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["wall_ms"] = fullUpdateWallNanoseconds / 1e6;
    std::vector<std::uint8_t> from(static_cast<std::size_t>(benchWidth * benchHeight * 4), 1);
    std::vector<std::uint8_t> to(from.size());
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    const double copyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["picture_memcpy_ms"] = copyNs / 1e6;
}

/// A surface that takes blocks and answers each upload when told to, never from inside `upload`.
class HeldSurface final : public BlockTileSurface {
public:
    bool takesBlocks() const override { return true; }
    void upload(BlockTileUpload blocks, Completion done) override {
        held_.emplace(std::move(blocks));
        done_ = std::move(done);
    }
    void answer() {
        held_.reset();
        if (auto done = std::exchange(done_, nullptr)) {
            done(BlockUploadOutcome::completed);
        }
    }

private:
    std::optional<BlockTileUpload> held_;
    Completion done_;
};

/// Steady one-tile updates, each decoded while the render before is out; what is counted is the
/// end of that render and the start of the next one (answers included), the part the render owns.
void BM_RenderAllocations(benchmark::State& state) {
    const bool onSurface = state.range(0) != 0;
    const auto grid = *TileGrid::make({benchWidth, benchHeight});
    const auto& blocks = pictureBlocks();
    const auto body = TileUpdateWriter::fromBlockRaster(grid, blocks, benchWidth / 4);
    std::vector<std::optional<WrittenTileUpdate>> updates;
    for (const std::int64_t tile : {0, 1, 2, 3}) {
        updates.push_back(TileUpdateWriter::write(grid, TileBitmap(grid.tileCount(), std::vector<std::int64_t>{tile}),
                                                  1, 1, 1, body));
    }
    BenchCore bench;
    auto& posted = bench.posted;
    auto& bandBuffer = bench.bandBuffer;
    auto& core = bench.core;
    const auto surface = std::make_shared<HeldSurface>();
    TileComposeCommand prepare{TileComposeCommand::Prepare{ComposeStream{
        1, grid, *OverlayDrawable::make(grid, {benchWidth, benchHeight}), TilePresentation::overlay,
        TileRegions::count(grid), ColourTags::desktop, CaptureGeneration(1), {}, 1,
        onSurface ? std::shared_ptr<BlockTileSurface>(surface) : nullptr}}};
    core.handle(prepare);
    posted.reserve(16);
    std::uint64_t sequence = 1;
    std::uint64_t counted = 0;
    std::uint64_t renders = 0;
    const auto composeNext = [&] {
        const auto& update = *updates[sequence % updates.size()];
        TileIntake intake(1, update.header, {}, std::move(bandBuffer));
        intake.write(wire::FrameBodyChunk{0, 0, update.descriptor});
        intake.write(wire::FrameBodyChunk{1, 0, update.bands});
        auto tileBody = std::get<TileBody>(intake.finish());
        tileBody.header.sequence = ++sequence;
        TileComposeCommand compose{TileComposeCommand::Compose{std::move(tileBody)}};
        core.handle(compose);
    };
    // One render is out before the first round: each round's update is decoded while the render
    // before it is out, and drawn once that render ends.
    composeNext();
    for (auto _ : state) {
        composeNext();
        const std::uint64_t before = bench::allocations();
        surface->answer();
        for (std::size_t i = 0; i < posted.size(); ++i) {
            if (std::holds_alternative<TileComposeCommand::Rendered>(posted[i].value)) {
                TileComposeCommand rendered = std::move(posted[i]);
                posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(i));
                core.handle(rendered);
                break;
            }
        }
        // The first renders fill the pools and lists; steady ones are counted.
        if (sequence > 12) {
            counted += bench::allocations() - before;
            ++renders;
        }
        std::erase_if(posted, [](const TileComposeCommand& c) {
            return !std::holds_alternative<TileComposeCommand::Rendered>(c.value);
        });
    }
    state.counters["allocations_per_render"] =
        renders == 0 ? 0.0 : static_cast<double>(counted) / static_cast<double>(renders);
}

} // namespace

BENCHMARK(BM_RenderAllocations)->ArgName("on_surface")->Arg(0)->Arg(1);
BENCHMARK(BM_BC7DecodeOneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4BandRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4OwnDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullUpdateTwoCores)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double megapixels = static_cast<double>(benchWidth * benchHeight) / 1e6;
    if (const auto ours = reporter.nanoseconds("BM_BC7DecodeOneCore"); ours && *ours > 0) {
        const double pillow = pillowSeconds();
        fmt::print("BC7 decode, one core: {:.1f} Mpx/s", megapixels / (*ours / 1e9));
        if (pillow > 0) {
            fmt::print(" = {:.2f} x Pillow's decoder ({:.1f} Mpx/s)", pillow / (*ours / 1e9), megapixels / pillow);
        }
        fmt::print("\n");
    }
    const auto band = reporter.nanoseconds("BM_LZ4BandRead");
    const auto own = reporter.nanoseconds("BM_LZ4OwnDecoder");
    if (band && own && *band > 0) {
        fmt::print("LZ4 band reading: {:.2f} x the speed of liblz4's own decoder\n", *own / *band);
    }
    if (fullUpdateWallNanoseconds > 0) {
        fmt::print("Full 2560x1440 update, two decoding threads: {:.1f} ms = {:.2f} of the 100 ms budget\n",
                   fullUpdateWallNanoseconds / 1e6, fullUpdateWallNanoseconds / 1e8);
    }
    return 0;
}
