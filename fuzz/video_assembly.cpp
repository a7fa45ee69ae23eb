// A video stream's hostile frames assembled and decoded as the display does: the message reader
// cuts the input into frames, the raw assembler (prepared for a small NV12 or BGRA picture, picked by
// the first byte) or the compressed assembler (H.264 or HEVC at 64 x 32) takes them, and every
// assembled compressed sample goes through the libavcodec decoding session. Nothing may crash, read
// or write outside a buffer, or leave a surface locked; a finished raw frame's picture has the
// prepared size.

#include "core/stream/StreamProfile.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/PictureDecodingSession.h"
#include "video/raw/RawFrameAssembler.h"
#include "wire/framing/MessageReader.h"

#include <cstdlib>

namespace {

using namespace ov;

class FuzzClock final : public ClockService {
public:
    MonotonicInstant now() const override { return MonotonicInstant(1); }
    WallClockDate wallTime() const override { return WallClockDate(0.0); }
    asio::awaitable<void> sleep(MonotonicInstant) override { co_return; }
};

class QuietLog final : public LogSink {
public:
    void record(LogEntry) override {}
};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto mode = data[0] % 4;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    auto clock = std::make_shared<FuzzClock>();
    auto log = std::make_shared<QuietLog>();
    std::unique_ptr<FrameAssembler> assembler;
    const PixelSize raster{64, 32};
    if (mode < 2) {
        const auto layout = mode == 0 ? PixelLayout::nv12VideoRange : PixelLayout::bgra;
        assembler = std::make_unique<video::RawFrameAssembler>(clock, log, ColourTagOverride::automatic,
                                                               std::make_shared<video::DisplaySurfaceBudget>());
        assembler->prepare(StreamProfile::make(QualityLevel::high, raster, ColourTags::desktop, StreamEncoding::raw(layout)),
                           CaptureGeneration(1));
    } else {
        const auto codec = mode == 2 ? CompressedCodec::h264 : CompressedCodec::hevc;
        FormatOffer offer;
        offer.format = OfferedFormat::compressed(codec);
        offer.limits.maximumSize = PixelSize{4096, 2304};
        assembler = std::make_unique<video::CompressedFrameAssembler>(log, clock, video::HardwareDecodeCapability::fixed({offer}),
                                                                      false);
        CompressedEncoding encoding;
        encoding.codec = codec;
        encoding.frameRateLimit = FrameRate{60};
        assembler->prepare(StreamProfile::make(QualityLevel::high, raster, ColourTags::desktop, StreamEncoding::compressed(encoding)),
                           CaptureGeneration(1));
    }
    video::PictureDecodingSession session(*log, 1);
    FrameBodySink* sink = nullptr;
    wire::MessageReader reader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::video(0)));
    auto limits = reader.limits();
    limits.maximumFrameLength = 1 << 20;
    reader.setLimits(limits);
    try {
        reader.read(input, [&](const wire::MessageEvent& event) {
            if (const auto* started = std::get_if<wire::MessageEvent::FrameStarted>(&event.value)) {
                const auto start = assembler->beginFrame(*started->header);
                const auto* lent = std::get_if<FrameBodySink*>(&start);
                sink = lent ? *lent : nullptr;
            } else if (const auto* bytes = std::get_if<wire::MessageEvent::FrameBytes>(&event.value)) {
                if (sink != nullptr) {
                    sink->write(bytes->chunk);
                }
            } else if (std::holds_alternative<wire::MessageEvent::FrameFinished>(event.value)) {
                if (sink == nullptr) {
                    return;
                }
                sink = nullptr;
                auto result = assembler->endFrame(FrameEnd::complete);
                if (auto* sample = std::get_if<DisplaySample>(&result)) {
                    if (sample->holdsPicture()) {
                        check(sample->sampleBuffer.picture->size() == raster);
                    } else {
                        (void)session.decode(video::SampleParts::copying(*sample));
                    }
                }
            }
        });
    } catch (const wire::WireError&) {
        // The reader refused the stream: the connection would close here.
    }
    assembler->endFrame(FrameEnd::abandoned);
    return 0;
}
