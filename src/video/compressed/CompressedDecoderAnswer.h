#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/LockedValue.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/format/FormatOffer.h"
#include "core/logging/LogSink.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/H264DecoderProbe.h"
#include "video/compressed/PictureDecodingSession.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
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

/// The compressed formats this display offers, decided once the decoders are measured: H.264 always
/// (4096 × 2304 at 60), HEVC (5120 × 2880 at 60) only when the display decodes it in hardware; the
/// hardware flags claim only what the display really decodes on the device.
struct CompressedDecoderAnswer {
    std::vector<FormatOffer> offers;
    friend bool operator==(const CompressedDecoderAnswer&, const CompressedDecoderAnswer&) = default;

    static inline const FormatLimits h264Limits{PixelSize{4096, 2304}, FrameRate{60}};
    static inline const PixelSize hevcLimitBox{5120, 2880};

    /// [HEVC, H.264] or [H.264]: HEVC when limits are given (hardware unless hidden), H.264 always.
    static std::vector<FormatOffer> offersFor(bool h264InHardware, std::optional<FormatLimits> hevc, bool hidesHEVC);
    /// The HEVC limits to offer: only when the hardware reports HEVC decoding and libavcodec, which
    /// decodes the pictures, takes HEVC too.
    static std::optional<FormatLimits> hevcLimits(bool hardwareReportsHEVC, bool libavcodecDecodesHEVC);
    /// The surface fitted into the box turned to its orientation, never enlarged, sides even; none for
    /// a side of 1 or less.
    static std::optional<PixelSize> raster(PixelSize surface, PixelSize within);
};

/// One hardware decode check of H.264 at a raster: true when a VA-API session opens for the first
/// frame the camera encoder makes at that raster, false when none opens, none when no test frame was
/// made or the encoder was not created within 2 s (its thread is then left to finish alone).
/// (The outer none: the deadline passed.)
asio::awaitable<std::optional<std::optional<bool>>> hardwareDecodeCheck(PixelSize raster, std::shared_ptr<ClockService> clock,
                                                                        asio::any_io_executor executor,
                                                                        std::shared_ptr<LogSink> log);

/// What the measurement asks of the machine. Either may hang in a driver; each runs on a thread of
/// its own, bounded by a deadline. Neither is asked while the display decodes on the processor.
struct DecoderQueries {
    /// Whether the display's pictures are decoded on the video device. Only then may an offer claim
    /// hardware decoding, or HEVC (which the display offers only in hardware) be offered at all.
    bool decodesOnDevice = DecompressionSessions::decodesOnDevice;
    /// Whether the VA-API device reports decoding a codec.
    std::function<bool(CompressedCodec)> reports = &isHardwareDecodeSupported;
    /// H.264's hardware decode check at a raster.
    std::function<asio::awaitable<std::optional<std::optional<bool>>>(PixelSize, std::shared_ptr<ClockService>,
                                                                      asio::any_io_executor, std::shared_ptr<LogSink>)>
        checkH264 = &hardwareDecodeCheck;
};

/// The compressed offers measured while the display already runs. The start asks no hardware: until
/// the measurement answers, the offers are a placeholder that lists every format the measurement may
/// keep (HEVC when pictures are decoded on the device and libavcodec decodes HEVC, H.264 not in
/// hardware), so a format is never added later, only dropped. While pictures are decoded on the
/// processor the measurement answers at once, H.264 alone and not in hardware, and asks nothing of
/// the device. Otherwise it asks, on the executor, the device which codecs it
/// decodes (within 2 s: a device that does not answer offers H.264 alone, not in hardware, and is
/// not checked further), then checks H.264's hardware decode at the main screen's raster. It always
/// answers: one that fails answers H.264 alone, not in hardware. The check costs a frame encoded and
/// a decoder opened at the screen's raster, which the start need not wait for: only the first
/// computer's greeting does (through `settle`).
class MeasuringDecoderAnswer {
public:
    static std::shared_ptr<MeasuringDecoderAnswer> start(asio::any_io_executor executor, std::optional<PixelSize> surface,
                                                         ExperimentSwitches experiments,
                                                         std::shared_ptr<ClockService> clock,
                                                         std::shared_ptr<LogSink> log, DecoderQueries queries = {});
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

/// The offers being measured with the probe's answer applied: H.264's `decodesMaximumSizeInHardware`
/// is true once the probe said hardware, every other offer's false. `settle` waits for the
/// measurement, then for the probe. Without a probe the measured offers stand as they are and
/// `settle` waits for the measurement alone.
HardwareDecodeCapability makeCapability(std::shared_ptr<const MeasuringDecoderAnswer> measuring,
                                        std::shared_ptr<H264DecoderProbe> probe, std::shared_ptr<LogSink> log);

} // namespace ov::video
