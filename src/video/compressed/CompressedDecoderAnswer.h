#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/LockedValue.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/format/FormatOffer.h"
#include "core/logging/LogSink.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/H264DecoderProbe.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace ov::video {

/// Whether this machine's VA-API device decodes a codec; false without a device.
bool isHardwareDecodeSupported(CompressedCodec codec);

/// One HEVC Main key frame of 64 × 64 mid-grey (luma 126) in Annex B, parameter sets in front.
const std::vector<std::uint8_t>& hevcProbePicture();
/// Whether this machine's libavcodec decodes HEVC: the probe picture must come out as a 64 × 64
/// picture. Decided once per process.
bool decodesHEVCWithLibavcodec();

/// The compressed formats this display offers, decided once at start: H.264 always (4096 × 2304 at
/// 60), HEVC (5120 × 2880 at 60) only when the machine decodes it in hardware; the hardware flags
/// follow what VA-API really decodes here.
struct CompressedDecoderAnswer {
    std::vector<FormatOffer> offers;
    friend bool operator==(const CompressedDecoderAnswer&, const CompressedDecoderAnswer&) = default;

    static inline const FormatLimits h264Limits{PixelSize{4096, 2304}, FrameRate{60}};
    static inline const PixelSize hevcLimitBox{5120, 2880};

    /// [HEVC, H.264] or [H.264]: HEVC when limits are given (hardware unless hidden), H.264 always,
    /// hardware as measured or, when unmeasured, as the device says.
    static std::vector<FormatOffer> offersFor(std::optional<bool> h264InHardware, std::optional<FormatLimits> hevc,
                                              bool hidesHEVC);
    /// The HEVC limits to offer: only when the hardware reports HEVC decoding and libavcodec, which
    /// decodes the pictures, takes HEVC too.
    static std::optional<FormatLimits> hevcLimits(bool hardwareReportsHEVC, bool libavcodecDecodesHEVC);
    /// The surface fitted into the box turned to its orientation, never enlarged, sides even; none for
    /// a side of 1 or less.
    static std::optional<PixelSize> raster(PixelSize surface, PixelSize within);
    /// Measures the decoders: the hardware decode check at the main screen's raster for H.264, the
    /// device's HEVC support for HEVC.
    static asio::awaitable<CompressedDecoderAnswer> measure(std::optional<PixelSize> surface, ExperimentSwitches experiments,
                                                            std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);
};

/// One hardware decode check of H.264 at a raster: true when a VA-API session opens for the first
/// frame the camera encoder makes at that raster, false when none opens, none when no test frame was
/// made or the encoder was not created within 2 s (its thread is then left to finish alone).
/// (The outer none: the deadline passed.)
asio::awaitable<std::optional<std::optional<bool>>> hardwareDecodeCheck(PixelSize raster, std::shared_ptr<ClockService> clock,
                                                                        asio::any_io_executor executor,
                                                                        std::shared_ptr<LogSink> log);

/// The compressed offers measured while the display already runs: HEVC is decided at once, as
/// `measure` decides it, and H.264's hardware check at the main screen's raster runs on the executor.
/// Until the check answers, the offers are the ones `measure` gives without a raster (H.264's
/// hardware flag as the device says); the formats offered never change. The check costs a frame
/// encoded and a decoder opened at the screen's raster, which the start need not wait for: only the
/// first computer's greeting does (through `settle`).
class MeasuringDecoderAnswer {
public:
    static std::shared_ptr<MeasuringDecoderAnswer> start(asio::any_io_executor executor, std::optional<PixelSize> surface,
                                                         ExperimentSwitches experiments,
                                                         std::shared_ptr<ClockService> clock,
                                                         std::shared_ptr<LogSink> log);
    /// Made by `start`, which starts the check once the answer before it is in place.
    explicit MeasuringDecoderAnswer(CompressedDecoderAnswer unmeasured);
    ~MeasuringDecoderAnswer();
    MeasuringDecoderAnswer(const MeasuringDecoderAnswer&) = delete;
    MeasuringDecoderAnswer& operator=(const MeasuringDecoderAnswer&) = delete;

    /// The measured offers once the check has answered, the unmeasured ones before.
    std::vector<FormatOffer> offers() const;
    bool isMeasured() const { return answered_.latest().value_or(false); }
    /// Waits until the check has answered (at once when it has).
    asio::awaitable<void> measured() const;
    /// Takes the check's answer: the offers become `answer`'s, and every wait ends.
    void answer(CompressedDecoderAnswer answer);

private:
    LockedValue<CompressedDecoderAnswer> answer_;
    mutable Broadcast<bool> answered_;
};

/// The measured offers with the probe's answer applied: H.264's `decodesMaximumSizeInHardware` is
/// true once the probe said hardware, every other offer's false.
HardwareDecodeCapability makeCapability(std::vector<FormatOffer> measured, std::shared_ptr<H264DecoderProbe> probe,
                                        std::shared_ptr<LogSink> log);
/// The same over offers still being measured: `settle` waits for the measurement, then for the probe.
HardwareDecodeCapability makeCapability(std::shared_ptr<const MeasuringDecoderAnswer> measuring,
                                        std::shared_ptr<H264DecoderProbe> probe, std::shared_ptr<LogSink> log);

} // namespace ov::video
