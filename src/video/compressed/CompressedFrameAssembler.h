#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/frame/FramePath.h"
#include "video/compressed/CompressedFrameDecoder.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::video {

/// "HEVC" or "H.264", for log lines.
std::string_view displayName(CompressedCodec codec) noexcept;

/// The compressed formats the display offers and, when it has one, the wait for the H.264 decoder
/// probe that completes them.
struct HardwareDecodeCapability {
    /// The offers as measured; the probe's answer may still change H.264's hardware flags.
    std::function<std::vector<FormatOffer>()> offers;
    /// Waits for the H.264 probe; empty when there is none.
    std::function<asio::awaitable<void>()> settle;

    static HardwareDecodeCapability fixed(std::vector<FormatOffer> offers);
};

/// The display's frame assembler for H.264 and HEVC streams. It checks each frame against the
/// prepared stream, gathers the parameter-set section and the access unit into reusable buffers,
/// keeps one format per stream (rebuilt only when the parameter sets, length size or colour change)
/// and turns each complete frame into an undecoded display sample; its decoder (when pictures are
/// decoded here) turns those into pictures. After any loss, a refused newer frame or a failed format
/// change it refuses every frame that does not stand alone until one that does assembles.
///
/// Promises: no frame is accepted with sections larger than the prepared raster can need, and no
/// buffer is reserved beyond that before its bytes arrive; a sink only ever touches the frame it was
/// made for; a `prepare` that comes in during a finish is never overwritten by it.
class CompressedFrameAssembler final : public FrameAssembler {
public:
    static constexpr std::uint32_t maximumParameterSetsLength = 65'536;

    CompressedFrameAssembler(std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock,
                             HardwareDecodeCapability capability, bool decodesPictures, int decoderThreads = 0);
    ~CompressedFrameAssembler() override;

    std::vector<FormatOffer> offers() const override { return capability_.offers(); }
    asio::awaitable<void> settle() override;
    void prepare(const StreamProfile& profile, CaptureGeneration generation) override;
    FrameAssemblyStart beginFrame(const wire::FrameHeader& header) override;
    FrameAssemblyResult endFrame(FrameEnd end) override;
    FrameDecoder* decoder() override { return decoder_.get(); }

    /// The largest access unit a frame of the raster may announce.
    static std::uint64_t largestAccessUnit(PixelSize raster) noexcept;

    struct PreparedStream {
        CompressedCodec codec = CompressedCodec::h264;
        PixelSize raster;
        CaptureGeneration generation;
        friend bool operator==(const PreparedStream&, const PreparedStream&) = default;
    };
    struct DecodingContext {
        std::shared_ptr<const CompressedFormatDescription> format;
        std::shared_ptr<const std::vector<std::uint8_t>> parameterSetSection;
        std::uint8_t unitLengthSize = 0;
        wire::WireColourTags colour;
        bool awaitsStandAloneFrame = true;
    };
    struct FrameInProgress {
        std::uint64_t token = 0;
        std::uint64_t sequence = 0;
        bool standsAlone = false;
        bool carriesParameterSets = false;
        wire::CompressedPicture picture;
        bool isBroken = false;
    };
    struct AssemblyState {
        std::optional<PreparedStream> stream;
        DecodingContext decoding;
        std::optional<FrameInProgress> frame;
        std::vector<std::uint8_t> parameterSetBuffer;
        std::vector<std::uint8_t> accessUnitBuffer;
        std::uint64_t nextToken = 1;

        void dropFrame();
        void write(const wire::FrameBodyChunk& chunk, std::uint64_t token);
    };

private:
    class Sink;

    HardwareDecodeCapability capability_;
    /// Held, not borrowed: a receiver still writing into a sink keeps this assembler after its pipeline went.
    std::shared_ptr<LogSink> log_;
    LockedValue<AssemblyState> state_;
    /// Shared: each decoded result is posted with the decoder to the delivery queue. None when
    /// pictures are decoded further on.
    std::shared_ptr<CompressedFrameDecoder> decoder_;
    /// The open frame's sink and the one before it, which a receiver may still be writing the rest
    /// of a dropped frame's body into; whoever holds one of them holds this assembler too.
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<Sink> retiredSink_;
};

} // namespace ov::video
