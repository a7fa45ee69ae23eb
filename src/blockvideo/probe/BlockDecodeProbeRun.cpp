/*
 * Checks that composed BC7 tiles come out with the right colours, then measures how fast they
 * compose. run moves the work to its own thread and posts the answer back to the awaiting side's
 * executor. measure needs a device class and probe data, compares one small picture with its
 * expected pixels, and only after an exact match times the full-size picture, whose median feeds
 * the bit-rate ceiling and the largest raster. Each stage has its own composition, which must be
 * prepared before it composes and closed explicitly before returning.
 */
#include "blockvideo/probe/BlockDecodeProbeRun.h"

#include "blockvideo/probe/ProbeComposition.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "blockvideo/compose/TileComposingCore.h"
#include "core/blockvideo/TileRasterBudget.h"
#include "core/concurrency/ContextThreads.h"
#include "core/format/ColourTags.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::blockvideo {
namespace {

TileOverlayStream probeStream(PixelSize raster, bool overlay) {
    TileOverlayStream stream;
    stream.tiles.width = static_cast<std::uint32_t>(raster.width);
    stream.tiles.height = static_cast<std::uint32_t>(raster.height);
    stream.tiles.skip = true;
    stream.tiles.overlay = overlay;
    stream.colourTags = ColourTags::desktop;
    stream.generation = CaptureGeneration(1);
    stream.stageTile = raster;
    return stream;
}

BlockDecodeMeasurement failedRun(std::optional<GpuClass> gpu, std::optional<std::int64_t> compared) {
    BlockDecodeMeasurement measurement;
    measurement.answer = BC7ProbeAnswer::failed();
    measurement.gpu = gpu;
    measurement.comparedPixels = compared;
    return measurement;
}

BlockDecodeMeasurement transientRun(std::optional<GpuClass> gpu, std::optional<std::int64_t> compared) {
    BlockDecodeMeasurement measurement = failedRun(gpu, compared);
    measurement.answer = BC7ProbeAnswer::transient();
    return measurement;
}

} // namespace

ProcessorBlockDecodeProbe::Environment ProcessorBlockDecodeProbe::Environment::live() {
    Environment environment;
    environment.gpuClass = [] { return std::optional<GpuClass>(GpuClass::apple); };
    environment.data = [] { return ProbeData::load(); };
    // Called once per stage, so the timing does not run on the composer that did the comparison.
    environment.makeComposer = [] { return std::static_pointer_cast<TileAssembler>(TileComposer::make()); };
    environment.clock = TileComposingCore::uptime;
    return environment;
}

asio::awaitable<BC7ProbeAnswer> ProcessorBlockDecodeProbe::run() {
    // The probe must already be owned by a shared_ptr, or this throws std::bad_weak_ptr.
    auto self = shared_from_this();
    return asio::async_initiate<decltype(asio::use_awaitable), void(BC7ProbeAnswer)>(
        [self](auto handler) {
            // The handler is move-only, so it sits behind a shared pointer that both lambdas can
            // hold; the executor is then read from the moved handler, not from the emptied
            // original.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            auto executor = asio::get_associated_executor(*shared);
            // The context joins the run before it goes, so the answer never reaches a freed one.
            ContextThreads::start(executor, "bc7 probe", [self, shared, executor] {
                const BC7ProbeAnswer answer = self->measure().answer;
                asio::post(executor, [shared, answer]() mutable { std::move(*shared)(answer); });
            });
        },
        asio::use_awaitable);
}

AsyncQueue<std::monostate> ProcessorBlockDecodeProbe::deviceChanges() { return AsyncQueue<std::monostate>(); }

BlockDecodeMeasurement ProcessorBlockDecodeProbe::measure() const {
    const MonotonicInstant start = environment_.clock();
    const std::optional<GpuClass> gpu = environment_.gpuClass();
    if (!gpu) {
        return failedRun(std::nullopt, std::nullopt);
    }
    const std::optional<ProbeData> data = environment_.data();
    if (!data) {
        return failedRun(std::nullopt, std::nullopt);
    }
    const ProbeVectors& vectors = data->vectors;
    // A BC7 block covers 4 × 4 pixels, so 8 × 2 blocks make a 32 × 8 raster; at 4 bytes a pixel,
    // expected then holds 1,024 bytes, which gives 256 compared pixels.
    const PixelSize raster{4 * vectors.blocksAcross, 4 * vectors.blocksDown};
    const auto compared = static_cast<std::int64_t>(vectors.expected.size() / 4);
    const auto grid = TileGrid::make(raster);
    if (!grid) {
        return failedRun(gpu, compared);
    }
    const bool overlay = *gpu == GpuClass::apple;
    ProbeComposition composition(environment_.makeComposer());
    try {
        composition.prepare(probeStream(raster, overlay));
    } catch (const TileAssemblyFailure&) {
        composition.close();
        return failedRun(gpu, compared);
    }
    const auto update = TileUpdateWriter::write(
        *grid, grid->allTiles(), 1, 1, 1, TileUpdateWriter::fromBlockRaster(*grid, vectors.blocks, vectors.blocksAcross));
    if (!update) {
        composition.close();
        return failedRun(gpu, compared);
    }
    const auto outcome = composition.compose(*update, environment_.composeLimit);
    std::optional<std::int64_t> mismatched;
    // Stays true when the outcome is a finished comparison or a failure not put down to the
    // device; once cleared, the run ends as transient rather than failed.
    bool definitive = true;
    if (const auto* picture = std::get_if<OverlayPicture>(&outcome)) {
        const auto pixels = readBack(*picture);
        if (pixels) {
            mismatched = mismatches(*pixels, vectors.expected);
        } else {
            definitive = false;
        }
    } else if (const auto* failure = std::get_if<TileAssemblyFailure>(&outcome)) {
        definitive = failure->which() != TileAssemblyFailure::Case::gpuFailed &&
                     failure->which() != TileAssemblyFailure::Case::deviceChanged;
    } else {
        definitive = false; // refused or no answer in time
    }
    composition.close();
    if (!definitive) {
        return transientRun(gpu, compared);
    }
    // An empty count means the composer failed before there was a picture to compare; the record
    // keeps that apart from a real number of wrong pixels.
    if (!mismatched || *mismatched != 0) {
        BlockDecodeMeasurement measurement = failedRun(gpu, compared);
        measurement.mismatches = mismatched;
        return measurement;
    }
    // Reached only with zero mismatches, so a wrong decode gets no speed figures. Anything that
    // spoils the timing gives transient, and the record still carries the finished comparison.
    const auto timing = timeFullRaster(data->corpus, overlay);
    if (!timing) {
        BlockDecodeMeasurement measurement = transientRun(gpu, compared);
        measurement.mismatches = 0;
        return measurement;
    }
    BlockDecodeMeasurement measurement;
    measurement.gpu = gpu;
    measurement.mismatches = 0;
    measurement.comparedPixels = compared;
    measurement.receiveTimes = timing->times;
    measurement.payloadBytes = timing->payloadBytes;
    measurement.blockBytes = timing->blockBytes;
    measurement.answer = BC7ProbeAnswer::passed(BC7ProbeFigures{ceiling(timing->blockBytes, timing->median),
                                                                largestRaster(timing->median),
                                                                environment_.clock() - start, *gpu});
    return measurement;
}

// Writes one update and composes it repeatedly, changing just the sequence number, so the cost of
// writing stays outside the compose times. Any outcome but a picture abandons the whole series,
// without telling a refusal from a device failure.
std::optional<ProcessorBlockDecodeProbe::Timing> ProcessorBlockDecodeProbe::timeFullRaster(const BlockCorpus& corpus,
                                                                                            bool overlay) const {
    const auto grid = TileGrid::make(timingRaster);
    if (!grid || corpus.tileCount() == 0) {
        return std::nullopt;
    }
    ProbeComposition composition(environment_.makeComposer());
    try {
        composition.prepare(probeStream(timingRaster, overlay));
    } catch (const TileAssemblyFailure&) {
        composition.close();
        return std::nullopt;
    }
    const std::int64_t corpusTiles = corpus.tileCount();
    const TileUpdateWriter::TileBody fromCorpus = [&](std::int64_t tile, std::vector<std::uint8_t>& out) {
        const TileBlocks blocks = grid->blocks(tile);
        // Corpus tiles are reused in turn: with 10 of them, tile 23 takes number 3, at byte
        // 12,288.
        const std::uint8_t* source = corpus.tiles.data() + static_cast<std::size_t>(tile % corpusTiles) * 4096;
        // A stored row is 16 blocks of 16 bytes, so the source steps by 256 even when the tile has
        // fewer columns; 8 rows of 10 columns copy 160 bytes each, 1,280 in total.
        for (std::int64_t row = 0; row < blocks.rows; ++row) {
            out.insert(out.end(), source + row * 256, source + row * 256 + blocks.columns * 16);
        }
    };
    auto update = TileUpdateWriter::write(*grid, grid->allTiles(), std::min<std::int64_t>(grid->tileCount(), 4), 1, 1,
                                          fromCorpus);
    if (!update) {
        composition.close();
        return std::nullopt;
    }
    Timing timing;
    for (int repetition = 1; repetition <= timingRepetitions; ++repetition) {
        update->header.sequence = static_cast<std::uint64_t>(repetition);
        const auto outcome = composition.compose(*update, environment_.composeLimit);
        const auto* picture = std::get_if<OverlayPicture>(&outcome);
        if (picture == nullptr) {
            composition.close();
            return std::nullopt;
        }
        if (repetition > warmUpRepetitions) {
            timing.times.push_back(picture->composeTime);
        }
    }
    composition.close();
    std::vector<TimeSpan> sorted = timing.times;
    std::sort(sorted.begin(), sorted.end());
    // Repetitions 1 and 2 go unrecorded, so five times remain and index 2 is their median;
    // timing.times keeps the order of measuring. warmUpRepetitions must stay below
    // timingRepetitions, or this would index an empty list.
    timing.median = sorted[sorted.size() / 2];
    timing.payloadBytes = static_cast<std::int64_t>(update->payloadBytes());
    timing.blockBytes = grid->blockColumns() * grid->blockRows() * TileGrid::bytesPerBlock;
    return timing;
}

// Alpha is not compared, and a pixel with several wrong channels counts once. Unequal lengths skip
// the comparison: 8 against 12 bytes give 3.
std::int64_t ProcessorBlockDecodeProbe::mismatches(std::span<const std::uint8_t> a,
                                                   std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) {
        return static_cast<std::int64_t>(std::max(a.size(), b.size()) / 4);
    }
    std::int64_t count = 0;
    for (std::size_t i = 0; i + 3 < a.size() + 0 && i < a.size(); i += 4) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            ++count;
        }
    }
    return count;
}

// The floor of one microsecond avoids dividing by zero, and the cap of 2^62 keeps the rounded
// value inside a signed 64-bit integer. For example, 3,686,400 bytes in 20 ms are 29,491,200 bits,
// or 1,474,560,000 bits per second.
BitRate ProcessorBlockDecodeProbe::ceiling(std::int64_t blockBytes, TimeSpan receiveTime) noexcept {
    const double seconds = std::max(static_cast<double>(receiveTime.nanoseconds()) / 1e9, 1e-6);
    const double rate = std::min(static_cast<double>(blockBytes) * 8.0 / seconds, 4611686018427387904.0);
    return BitRate(static_cast<std::int64_t>(std::round(rate)));
}

// Takes compose time as proportional to pixels: a 50 ms median for the 3,686,400 reference pixels
// allows 7,372,800 within 0.1 s, a budget then turned into a raster. referencePixels must stay
// equal to the area of timingRaster.
PixelSize ProcessorBlockDecodeProbe::largestRaster(TimeSpan median) noexcept {
    const double seconds = std::max(static_cast<double>(median.nanoseconds()) / 1e9, 1e-6);
    return largestTileRaster(referencePixels * composeLimitSeconds / seconds, {16, 9}, longestSide);
}

std::optional<std::vector<std::uint8_t>> ProcessorBlockDecodeProbe::readBack(const OverlayPicture& picture) {
    const std::int64_t width = picture.size.width;
    const std::int64_t height = picture.size.height;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // Starts as zeros, and regions without a buffer leave their part so; in the comparison such a
    // part counts as wrong wherever the expected colour is not black.
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(width * height * 4));
    const auto copyIn = [&](const PixelRect& rect, const std::shared_ptr<FrameLease>& lease) -> bool {
        if (!lease || !lease->pixelBuffer()) {
            return true; // nothing shown there
        }
        if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > width || rect.y + rect.height > height) {
            return false;
        }
        const PixelBuffer& buffer = *lease->pixelBuffer();
        if (buffer.layout() != PixelLayout::bgra || buffer.planeCount() == 0 || buffer.size().width < rect.width ||
            buffer.size().height < rect.height) {
            return false;
        }
        const PixelBuffer::Plane plane = buffer.plane(0);
        for (std::int64_t y = 0; y < rect.height; ++y) {
            // Rows are copied one by one because the source stride may exceed the packed width.
            // For a rectangle at x 64, y 8 in a picture 128 wide, the first row lands at byte
            // 4,352.
            std::memcpy(raster.data() + static_cast<std::size_t>(((rect.y + y) * width + rect.x) * 4),
                        plane.bytes.data() + static_cast<std::size_t>(y) * plane.stride,
                        static_cast<std::size_t>(rect.width) * 4);
        }
        return true;
    };
    if (const auto* regions = std::get_if<OverlayContent::Regions>(&picture.content.value)) {
        for (const OverlayRegion& region : regions->regions) {
            if (!copyIn(region.rect, region.contents)) {
                return std::nullopt;
            }
        }
        return raster;
    }
    const auto& whole = std::get<OverlayContent::Whole>(picture.content.value);
    // The lease is checked here as well because copyIn accepts a missing one, which would pass off
    // an absent picture as a raster of zeros.
    if (!whole.lease || !whole.lease->pixelBuffer() || !copyIn({0, 0, width, height}, whole.lease)) {
        return std::nullopt;
    }
    return raster;
}

} // namespace ov::blockvideo
