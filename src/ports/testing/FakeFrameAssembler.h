#pragma once

#include "ports/frame/FramePath.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// A frame assembler the test scripts. It keeps a transcript of its calls ("prepare 3",
/// "begin 7", "finish 7" for a complete end, "abandon" for an abandoned one), refuses or fails
/// frames when told, and turns each complete frame into a sample of the header's sequence, capture
/// generation and stand-alone flag: a blank picture for a raw frame, compressed bytes (the body it
/// was written) otherwise. With a decoder it answers `decoder()` with it.
class FakeFrameAssembler final : public FrameAssembler {
public:
    explicit FakeFrameAssembler(FrameDecoder* decoder = nullptr) : decoder_(decoder) {}

    std::vector<FormatOffer> offers() const override { return {}; }
    void prepare(const StreamProfile& profile, CaptureGeneration generation) override;
    FrameAssemblyStart beginFrame(const wire::FrameHeader& header) override;
    FrameAssemblyResult endFrame(FrameEnd end) override;
    FrameDecoder* decoder() override { return decoder_; }

    // The test's side.
    /// The next `prepare` throws this.
    void failNextPreparation(FrameAssemblyFailure failure);
    /// Every `beginFrame` until told otherwise answers this refusal.
    void refuseFrames(std::optional<FrameRefusal> refusal);
    /// The next complete `endFrame` answers this failure.
    void failNextFrame(FrameAssemblyFailure failure);

    std::vector<std::string> transcript() const;
    void clearTranscript();
    /// Bytes written into the open frame's sink so far.
    std::size_t bytesWritten() const;

private:
    class Sink final : public FrameBodySink {
    public:
        explicit Sink(FakeFrameAssembler& owner) : owner_(owner) {}
        void write(const wire::FrameBodyChunk& chunk) override;

    private:
        FakeFrameAssembler& owner_;
    };

    void note(std::string line);

    FrameDecoder* decoder_;
    Sink sink_{*this};
    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::optional<FrameAssemblyFailure> preparationFailure_;
    std::optional<FrameRefusal> refusal_;
    std::optional<FrameAssemblyFailure> frameFailure_;
    std::optional<wire::FrameHeader> open_;
    std::vector<std::uint8_t> body_;
};

} // namespace ov::testing
