/*
 * Decides which compressed formats a display offers, and corrects that decision while the display
 * already runs. `start` puts a placeholder in place and spawns `measureDecoders`, which asks the
 * device for its codecs, tries libavcodec on a small picture and tries H.264 at the surface's
 * raster. The result goes to `answer`, which swaps the offers under a lock and then raises the
 * flag that `measured` waits on. `makeCapability` wraps the held offers and the optional probe
 * into two callbacks, one reading the current offers and one waiting until they are settled.
 * Questions that may hang in a driver go through `BoundedCreation` with a deadline of two seconds.
 */
#include "video/compressed/CompressedDecoderAnswer.h"

#include "video/compressed/BoundedCreation.h"
#include "video/compressed/PictureDecodingSession.h"
#include "video/encoder/SyntheticPicture.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

#if defined(OV_VIDEO_HAS_LIBVA)
#include <va/va.h>
#include <va/va_drm.h>
#endif

namespace ov::video {

// Opens the device afresh on every call and goes by the driver's profile list: H.264 counts when
// High is listed, HEVC when Main is. A failure at any step, from a missing device path to a failed
// query, reads as false. The calls into the driver have no time limit here, so a caller that must
// not hang has to bound them itself.
bool isHardwareDecodeSupported(CompressedCodec codec) {
#if defined(OV_VIDEO_HAS_LIBVA)
    const auto path = DecompressionSessions::hardwareDevicePath();
    if (!path) {
        return false;
    }
    const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool supported = false;
    if (VADisplay display = vaGetDisplayDRM(fd); display != nullptr) {
        int major = 0;
        int minor = 0;
        if (vaInitialize(display, &major, &minor) == VA_STATUS_SUCCESS) {
            // The driver writes into this array without being told its length, so it is sized by
            // the driver's own maximum. At least one element keeps `data()` pointing at real
            // storage when that maximum is 0.
            std::vector<VAProfile> profiles(static_cast<std::size_t>(std::max(vaMaxNumProfiles(display), 1)));
            int count = 0;
            if (vaQueryConfigProfiles(display, profiles.data(), &count) == VA_STATUS_SUCCESS) {
                const auto wanted = codec == CompressedCodec::h264 ? VAProfileH264High : VAProfileHEVCMain;
                for (int index = 0; index < count; ++index) {
                    supported = supported || profiles[static_cast<std::size_t>(index)] == wanted;
                }
            }
            // The display has to go before the descriptor it was made from is closed, because
            // libva still uses that descriptor while it terminates.
            vaTerminate(display);
        }
    }
    ::close(fd);
    return supported;
#else
    (void)codec;
    return false;
#endif
}

const std::vector<std::uint8_t>& hevcProbePicture() {
    static const std::vector<std::uint8_t> picture{
        0x00, 0x00, 0x00, 0x01, 0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
        0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x1e, 0x95, 0x98, 0x09, 0x00, 0x00, 0x00, 0x01, 0x42, 0x01, 0x01, 0x01,
        0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x1e, 0xa0, 0x20, 0x81, 0x05,
        0x96, 0x56, 0x69, 0x24, 0xca, 0xf0, 0x16, 0x80, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x0c, 0x84,
        0x00, 0x00, 0x00, 0x01, 0x44, 0x01, 0xc1, 0x72, 0xb4, 0x22, 0x40, 0x00, 0x00, 0x01, 0x28, 0x01, 0xaf, 0x1d,
        0x80, 0xf7, 0x01, 0x5b, 0xd6, 0xbe, 0xcc, 0xf0};
    return picture;
}

namespace {

bool probeDecodesHEVC() {
    const auto* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (codec == nullptr) {
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    const auto& picture = hevcProbePicture();
    // The allocations are checked together here and the libav free functions below accept null
    // pointers, so a partial failure needs no path of its own. `av_new_packet` also adds the
    // zeroed padding that decoders may read past the end of the data, which the static picture
    // does not have.
    if (context != nullptr && packet != nullptr && frame != nullptr && avcodec_open2(context, codec, nullptr) >= 0 &&
        av_new_packet(packet, static_cast<int>(picture.size())) >= 0) {
        std::memcpy(packet->data, picture.data(), picture.size());
        // The null packet starts draining. A decoder may hold a picture back for reordering or
        // threading, and without the drain `avcodec_receive_frame` could ask for more input
        // instead of giving the only picture.
        if (avcodec_send_packet(context, packet) >= 0 && avcodec_send_packet(context, nullptr) >= 0 &&
            avcodec_receive_frame(context, frame) >= 0) {
            decoded = frame->width == 64 && frame->height == 64;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return decoded;
}

} // namespace

bool decodesHEVCWithLibavcodec() {
    // A local static is initialised once even under threads: callers that arrive during the first
    // probe wait for it and share its result.
    static const bool decodes = probeDecodesHEVC();
    return decodes;
}

std::optional<FormatLimits> CompressedDecoderAnswer::hevcLimits(bool hardwareReportsHEVC, bool libavcodecDecodesHEVC) {
    if (!hardwareReportsHEVC || !libavcodecDecodesHEVC) {
        return std::nullopt;
    }
    return FormatLimits{hevcLimitBox, FrameRate{60}};
}

std::vector<FormatOffer> CompressedDecoderAnswer::offersFor(bool h264InHardware, std::optional<FormatLimits> hevc,
                                                            bool hidesHEVC) {
    std::vector<FormatOffer> offers;
    if (hevc) {
        FormatOffer offer;
        offer.format = OfferedFormat::compressed(CompressedCodec::hevc);
        offer.limits = *hevc;
        // Hiding HEVC clears only this flag. The offer stays in the list with its limits.
        offer.isHardwareAccelerated = !hidesHEVC;
        offers.push_back(offer);
    }
    FormatOffer h264;
    h264.format = OfferedFormat::compressed(CompressedCodec::h264);
    h264.limits = h264Limits;
    h264.isHardwareAccelerated = h264InHardware;
    offers.push_back(h264);
    return offers;
}

std::optional<PixelSize> CompressedDecoderAnswer::raster(PixelSize surface, PixelSize within) {
    if (surface.width <= 1 || surface.height <= 1) {
        return std::nullopt;
    }
    // The box turns with the surface, so a portrait surface is not squeezed into a landscape box.
    // Within 4096 × 2304, a surface of 2880 × 5120 is measured against 2304 × 4096 and scales by
    // 0.8 to exactly that size. The 1.0 in the minimum keeps a smaller surface at its own size.
    const auto box = surface.width >= surface.height ? within : within.transposed();
    const double scale = std::min({1.0, static_cast<double>(box.width) / static_cast<double>(surface.width),
                                   static_cast<double>(box.height) / static_cast<double>(surface.height)});
    const auto width = static_cast<std::int64_t>(std::round(static_cast<double>(surface.width) * scale));
    const auto height = static_cast<std::int64_t>(std::round(static_cast<double>(surface.height) * scale));
    // Scaling can flatten a thin surface that passed the first check: 10000 × 2 within 4096 × 2304
    // scales by 0.4096, and its height of 0.82 rounds to 1.
    if (width <= 1 || height <= 1) {
        return std::nullopt;
    }
    // Integer division drops an odd last pixel, so 1365 × 767 becomes 1364 × 766. Both sides are
    // at least 2 here, so neither can become 0.
    return PixelSize{width / 2 * 2, height / 2 * 2};
}

asio::awaitable<std::optional<std::optional<bool>>> hardwareDecodeCheck(PixelSize raster, std::shared_ptr<ClockService> clock,
                                                                        asio::any_io_executor executor,
                                                                        std::shared_ptr<LogSink> log) {
    // The work captures the raster and the log by value, because its thread may still be running
    // after the deadline has passed and this call's arguments are gone.
    return BoundedCreation::run<std::optional<bool>>(
        *clock, executor, TimeSpan::seconds(2), [raster, log](std::function<void()> created) -> std::optional<bool> {
            const auto prefix = fmt::format("H.264 hardware decode at {}×{}", raster.width, raster.height);
            auto format = SyntheticPicture::firstFormat(raster, *log, created);
            if (!format) {
                log->info(LogCategory::compressedVideo, prefix + ": no test sample");
                // None rather than false: without a test frame nothing was learned about the
                // decoder, and `measureDecoders` then goes by the device's own report.
                return std::nullopt;
            }
            auto opened = DecompressionSessions::open(*format, true, 1);
            // Only whether a context opens counts, so it is noted and the context is closed at
            // once. No picture is decoded.
            const bool opens = opened.context != nullptr;
            DecompressionSessions::close(opened.context);
            log->info(LogCategory::compressedVideo, prefix + (opens ? ": yes" : ": no"));
            return opens;
        });
}

namespace {

/// What the device reported, or none when it did not answer within the deadline.
struct DeviceReport {
    bool h264 = false;
    bool hevc = false;
};

/// H.264's hardware decode at the surface's raster: none without a surface, a raster or an answer.
asio::awaitable<std::optional<bool>> checkH264(const DecoderQueries& queries, std::optional<PixelSize> surface,
                                               std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log) {
    if (!surface) {
        co_return std::nullopt;
    }
    const auto checked = CompressedDecoderAnswer::raster(*surface, CompressedDecoderAnswer::h264Limits.maximumSize.value_or(PixelSize{}));
    if (!checked) {
        co_return std::nullopt;
    }
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const auto answer = co_await queries.checkH264(*checked, clock, executor, log);
    // A missed deadline (outer none) and a missing test frame (inner none) become the same none
    // for the caller, while true and false pass through unchanged.
    co_return answer ? *answer : std::nullopt;
}

/// The measured answer: the device's report (bounded), then H.264's check at the surface's raster.
asio::awaitable<CompressedDecoderAnswer> measureDecoders(DecoderQueries queries, std::optional<PixelSize> surface,
                                                         bool hidesHEVC, std::shared_ptr<ClockService> clock,
                                                         std::shared_ptr<LogSink> log) {
    if (!queries.decodesOnDevice) {
        // A computer sends what the display says it can take: a claim of hardware decoding that the
        // processor then has to keep up with would be a promise the display cannot keep.
        log->info(LogCategory::compressedVideo,
                  "Pictures are decoded on the processor: H.264 is offered without hardware decoding, HEVC is not offered");
        co_return CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(false, std::nullopt, hidesHEVC)};
    }
    // Copies the `reports` function instead of referring to `queries`: the thread that calls it
    // may outlast the deadline, and with it this coroutine's frame.
    std::function<DeviceReport(std::function<void()>)> ask = [reports = queries.reports](std::function<void()>) {
        return DeviceReport{reports(CompressedCodec::h264), reports(CompressedCodec::hevc)};
    };
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const auto deadline = TimeSpan::seconds(2);
    const auto reported = co_await BoundedCreation::run<DeviceReport>(*clock, executor, deadline, std::move(ask));
    if (!reported) {
        log->warning(LogCategory::compressedVideo,
                     "The hardware video decoder did not answer within 2 s: H.264 is offered without hardware decoding");
        co_return CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(false, std::nullopt, hidesHEVC)};
    }
    // The pictures are decoded by libavcodec, so HEVC is offered only when it takes HEVC as well.
    const auto hevc = CompressedDecoderAnswer::hevcLimits(reported->hevc, reported->hevc && decodesHEVCWithLibavcodec());
    const auto h264InHardware = co_await checkH264(queries, surface, clock, log);
    // The check outranks the report, which stands in only when the check has no result. A device
    // that reports H.264 but opens no decoder at this raster gives false; one that reports it and
    // could not be checked gives true.
    co_return CompressedDecoderAnswer{
        CompressedDecoderAnswer::offersFor(h264InHardware.value_or(reported->h264), hevc, hidesHEVC)};
}

} // namespace

MeasuringDecoderAnswer::MeasuringDecoderAnswer(CompressedDecoderAnswer unmeasured)
    : answer_(std::move(unmeasured)), answered_(Broadcast<bool>::withLatest(false, StreamBuffering::bufferingNewest(1))) {}

MeasuringDecoderAnswer::~MeasuringDecoderAnswer() { answered_.finish(); }

// In a process that decodes on the device, the first call also decodes the small HEVC probe
// picture on the calling thread. Later calls reuse that result.
std::shared_ptr<MeasuringDecoderAnswer> MeasuringDecoderAnswer::start(asio::any_io_executor executor,
                                                                      std::optional<PixelSize> surface,
                                                                      ExperimentSwitches experiments,
                                                                      std::shared_ptr<ClockService> clock,
                                                                      std::shared_ptr<LogSink> log, DecoderQueries queries) {
    const bool hides = experiments.hidesDisplayHardwareHEVC;
    if (hides) {
        log->warning(LogCategory::compressedVideo,
                     "This Display states no hardware HEVC decoder: the display-no-hevc experiment is on");
    }
    // No hardware is asked here: a driver may hang as it initialises, and the start must not.
    const auto placeholderHEVC = queries.decodesOnDevice && decodesHEVCWithLibavcodec()
                                     ? CompressedDecoderAnswer::hevcLimits(true, true)
                                     : std::nullopt;
    auto measuring = std::make_shared<MeasuringDecoderAnswer>(
        CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(false, placeholderHEVC, hides)});
    // The check holds the answer only weakly: a display that stops before it answers drops it.
    asio::co_spawn(
        executor,
        [weak = std::weak_ptr<MeasuringDecoderAnswer>(measuring), queries = std::move(queries), surface, hides,
         clock = std::move(clock), log = std::move(log)]() -> asio::awaitable<void> {
            // A measurement that fails still answers, so no greeting waits for it forever.
            CompressedDecoderAnswer answer{CompressedDecoderAnswer::offersFor(false, std::nullopt, hides)};
            try {
                // When this throws, the assignment does not happen and `answer` keeps the fallback
                // made above. The captures stay usable across the wait because `co_spawn` keeps
                // the lambda until its coroutine has ended.
                answer = co_await measureDecoders(queries, surface, hides, clock, log);
            } catch (const std::exception& error) {
                log->error(LogCategory::compressedVideo,
                           fmt::format("Measuring the video decoders failed ({}): H.264 is offered without hardware decoding",
                                       error.what()));
            }
            if (const auto measuring = weak.lock()) {
                measuring->answer(std::move(answer));
            }
        },
        asio::detached);
    return measuring;
}

std::vector<FormatOffer> MeasuringDecoderAnswer::offers() const {
    // Hands out a copy made under the lock, so a list already taken does not change when the
    // measurement arrives. A caller that wants the measured offers has to ask again.
    return answer_.withLock([](const CompressedDecoderAnswer& answer) { return answer.offers; });
}

void MeasuringDecoderAnswer::answer(CompressedDecoderAnswer answer) {
    // The offers must be in place before the flag is published. The other way round, a waiter
    // woken by `measured` could still read the placeholder.
    answer_.withLock([&answer](CompressedDecoderAnswer& held) { held = std::move(answer); });
    answered_.publish(true);
}

asio::awaitable<void> MeasuringDecoderAnswer::measured() const {
    auto updates = answered_.makeStream();
    // The false that the broadcast starts with is skipped. An empty `next` means that the
    // broadcast has finished, and the wait then ends without an answer.
    while (const auto answered = co_await updates.next(asio::use_awaitable)) {
        if (*answered) {
            co_return;
        }
    }
}

namespace {

asio::awaitable<void> settleAfter(std::shared_ptr<const MeasuringDecoderAnswer> measuring,
                                  std::shared_ptr<H264DecoderProbe> probe, std::shared_ptr<LogSink> log) {
    co_await measuring->measured();
    if (probe) {
        // The result is not needed here: the `offers` callback reads it later through
        // `remembered`.
        co_await probe->answer(log);
    }
}

} // namespace

HardwareDecodeCapability makeCapability(std::shared_ptr<const MeasuringDecoderAnswer> measuring,
                                        std::shared_ptr<H264DecoderProbe> probe, std::shared_ptr<LogSink> log) {
    // Started before anyone waits, so the probe can work while the measurement is still running.
    if (probe) {
        probe->start(log);
    }
    HardwareDecodeCapability capability;
    // Runs anew at each call, so one capability gives the placeholder at first and the measured
    // offers later, without being made again.
    capability.offers = [measuring, probe] {
        auto offers = measuring->offers();
        if (!probe) {
            return offers;
        }
        const auto answer = probe->remembered();
        // A probe that has not answered yet counts as not hardware, so a call made before `settle`
        // has completed claims too little rather than too much.
        const bool hardware = answer && answer->which == H264DecoderProbe::Answer::Case::hardware;
        for (auto& offer : offers) {
            offer.decodesMaximumSizeInHardware = offer.format == OfferedFormat::compressed(CompressedCodec::h264) && hardware;
        }
        return offers;
    };
    // Not a coroutine itself: the wait holds what it needs in its own frame, so it may outlive the capability.
    capability.settle = [measuring, probe, log] { return settleAfter(measuring, probe, log); };
    return capability;
}

} // namespace ov::video
