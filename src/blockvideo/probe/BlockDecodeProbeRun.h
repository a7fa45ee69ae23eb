#pragma once

#include "blockvideo/TileComposer.h"
#include "blockvideo/probe/ProbeData.h"
#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/time/BitRate.h"
#include "ports/frame/FrameRecords.h"
#include "ports/tiles/TileAssembler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::blockvideo {

/// The full record of one probe run; only `answer` leaves the probe.
struct BlockDecodeMeasurement {
    BC7ProbeAnswer answer;
    std::optional<GpuClass> gpu;
    std::optional<std::int64_t> mismatches;
    std::optional<std::int64_t> comparedPixels;
    std::vector<TimeSpan> receiveTimes;
    std::optional<std::int64_t> payloadBytes;
    std::optional<std::int64_t> blockBytes;
};

/// The display's block-decode probe: it composes test tile updates, made the way a computer sends
/// them, with real tile composers. First the probe vectors are composed once and every pixel is
/// compared in blue, green and red; then a 2560 × 1440 picture of the block corpus is composed seven
/// times and the median compose time of the last five gives the BC7 ceiling and the largest raster
/// this display composes within 100 ms.
///
/// The processor composes here, so the device class is `apple`: one memory for decoder and
/// compositor, no synchronising pass, which is the class whose rules the composer follows.
///
/// Promises: a run waits at most 5 s per composition; `transient` for a refused or unanswered
/// update, a device fault or an unreadable picture, `failed` for missing data or wrong pixels.
/// A run's own thread keeps the probe until it has answered.
class ProcessorBlockDecodeProbe final : public BlockDecodeProbe,
                                        public std::enable_shared_from_this<ProcessorBlockDecodeProbe> {
public:
    struct Environment {
        std::function<std::optional<GpuClass>()> gpuClass;
        std::function<std::optional<ProbeData>()> data;
        std::function<std::shared_ptr<TileAssembler>()> makeComposer;
        std::function<MonotonicInstant()> clock;
        TimeSpan composeLimit = TimeSpan::seconds(5);

        /// The processor's class, the program's own probe data read at every run, new composers.
        static Environment live();
    };

    static constexpr PixelSize timingRaster{2560, 1440};
    static constexpr int timingRepetitions = 7;
    static constexpr int warmUpRepetitions = 2;
    static constexpr double referencePixels = 3'686'400.0;
    static constexpr double composeLimitSeconds = 0.1;
    static constexpr std::int64_t longestSide = 16384;

    explicit ProcessorBlockDecodeProbe(Environment environment) : environment_(std::move(environment)) {}

    asio::awaitable<BC7ProbeAnswer> run() override;
    /// The processor never changes under the program: the stream stays silent.
    AsyncQueue<std::monostate> deviceChanges() override;

    /// The run itself, on the calling thread.
    BlockDecodeMeasurement measure() const;

    /// Pixels differing in blue, green or red; every pixel of the longer when the lengths differ.
    static std::int64_t mismatches(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;
    static BitRate ceiling(std::int64_t blockBytes, TimeSpan receiveTime) noexcept;
    static PixelSize largestRaster(TimeSpan median) noexcept;
    /// The picture's pixels as one blue, green, red, alpha raster; none when a region reaches outside
    /// it or carries no readable picture.
    static std::optional<std::vector<std::uint8_t>> readBack(const OverlayPicture& picture);

private:
    struct Timing {
        std::vector<TimeSpan> times;
        TimeSpan median;
        std::int64_t payloadBytes = 0;
        std::int64_t blockBytes = 0;
    };
    std::optional<Timing> timeFullRaster(const BlockCorpus& corpus, bool overlay) const;

    Environment environment_;
};

} // namespace ov::blockvideo
