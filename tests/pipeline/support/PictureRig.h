/*
 * Lets tests drive a display pipeline step by step without real threads, time or devices. A test
 * picks a profile, a header and a body of the same kind from the script, then passes them to the
 * rig's configure and deliver calls, which hand them to the pipeline or its fake receiver and run
 * whatever became ready. What the pipeline reports collects in the recording output until the test
 * takes it. Header, body and profile repeat the same sizes, so a change to one must be made in the
 * others.
 */
#pragma once

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/picture/DisplayPipeline.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/testing/FakeFrameAssembler.h"
#include "ports/testing/FakeFrameDecoder.h"
#include "ports/testing/FakeFramePresenter.h"
#include "ports/testing/FakeFrameReceiver.h"
#include "ports/testing/FakeTileAssembler.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// Keeps a picture pipeline's events in order.
class RecordingPipelineOutput final : public DisplayPipelineOutput {
public:
    void displayPipelineDidReport(const DisplayPipelineEvent& event) override {
        // Guards the list in case a report and a take come from different threads.
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<DisplayPipelineEvent> take() {
        const std::lock_guard lock(mutex_);
        // Hands over the events and leaves an empty list, so each take returns just what was
        // reported since the last one.
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<DisplayPipelineEvent> events_;
};

/// Frame headers and stream profiles of a small test stream.
struct PictureScript {
    static constexpr std::uint32_t rawWidth = 4;
    static constexpr std::uint32_t rawHeight = 2;
    // Four pixels of 4 bytes, with no padding at the end of a row.
    static constexpr std::uint32_t rawBytesPerRow = 16;

    static wire::FrameHeader raw(std::uint64_t sequence, std::uint32_t generation = 1) {
        wire::FrameHeader header;
        header.content.value = wire::RawPicture::make(wire::WirePixelLayout::bgra, rawWidth, rawHeight, std::nullopt,
                                                      rawBytesPerRow, 0, wire::WireColourTags{});
        header.sequence = sequence;
        header.captureGeneration = generation;
        // The capture stamp follows the sequence number, so frame 5 is stamped 1005 and later
        // frames carry later stamps.
        header.stamps.captured = 1'000 + sequence;
        return header;
    }
    static std::vector<std::vector<std::uint8_t>> rawBody() {
        // A body has two parts. Raw pixels fill the first, 2 rows of 16 bytes, and the second
        // stays empty.
        return {std::vector<std::uint8_t>(rawHeight * rawBytesPerRow, 0x40), {}};
    }

    static wire::FrameHeader compressed(std::uint64_t sequence, bool standsAlone, std::uint32_t generation = 1) {
        wire::FrameHeader header;
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::hevc;
        picture.width = 1920;
        picture.height = 1080;
        // Must equal the size of the second part of the compressed body.
        picture.accessUnitLength = 10;
        header.content.value = picture;
        header.sequence = sequence;
        header.captureGeneration = generation;
        // With no flag set, the frame is one that depends on earlier frames.
        header.flags = standsAlone ? wire::FrameFlags::standsAlone() : wire::FrameFlags{};
        return header;
    }
    // The reverse of the raw body: the first part is empty and the access unit is in the second.
    // The bytes are filler, not a real HEVC stream.
    static std::vector<std::vector<std::uint8_t>> compressedBody() { return {{}, std::vector<std::uint8_t>(10, 0x11)}; }

    static wire::FrameHeader tiles(std::uint64_t sequence, std::uint32_t generation = 1) {
        wire::FrameHeader header;
        wire::WireTileUpdate update;
        update.width = 1920;
        update.height = 1080;
        // The two lengths describe the two parts of the tile body: 16 bytes of descriptor, then 4
        // of bands.
        update.descriptorLength = 16;
        update.bandsLength = 4;
        header.content.value = update;
        header.sequence = sequence;
        header.captureGeneration = generation;
        return header;
    }
    static std::vector<std::vector<std::uint8_t>> tileBody(bool asksForReceipt) {
        std::vector<std::uint8_t> descriptor(16, 0);
        // Byte 6 of the descriptor carries the request for a receipt; the rest stays zero.
        descriptor[6] = asksForReceipt ? 1 : 0;
        return {descriptor, std::vector<std::uint8_t>(4, 0)};
    }

    static StreamProfile rawProfile() {
        return StreamProfile::make(QualityLevel::highest, PixelSize{rawWidth, rawHeight}, ColourTags::desktop,
                                   StreamEncoding::raw(PixelLayout::bgra));
    }
    // Without an argument the profile has no tile layer at all. With one, the picture presentation
    // selects the full mode and any other presentation the layer mode.
    static StreamProfile compressedProfile(std::optional<TilePresentation> tiles = std::nullopt) {
        CompressedEncoding encoding;
        encoding.codec = CompressedCodec::hevc;
        std::optional<TileLayerProfile> layer;
        if (tiles) {
            // The grid has the size that the compressed and tile headers state, so tile updates
            // from this script match the profile.
            layer = TileLayerProfile(*TileGrid::make(PixelSize{1920, 1080}),
                                     *tiles == TilePresentation::picture ? TileLayerMode::full : TileLayerMode::layer,
                                     FrameRate(60), TileTier::fast, false, *tiles, false, false);
        }
        return StreamProfile::make(QualityLevel::high, PixelSize{1920, 1080}, ColourTags::desktop,
                                   StreamEncoding::compressed(encoding), std::nullopt, layer);
    }
};

/// A picture pipeline over fakes, a step executor and a virtual clock: everything runs on the
/// test's thread when the test calls `run` or advances the timers.
struct PictureRig {
    // Declared first because the clock, timers and receiver below are built from it; members are
    // initialised in the order of their declaration.
    StepExecutor step;
    // Starts well above zero, so a test can tell a real reading from an unset one.
    VirtualClock clock{step, MonotonicInstant(1'000'000'000)};
    VirtualPipelineTimers timers{clock, step};
    RecordingLogSink log;
    FakeFrameDecoder decoder;
    std::shared_ptr<FakeFrameReceiver> receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    std::shared_ptr<FakeFrameAssembler> assembler;
    std::shared_ptr<FakeFramePresenter> presenter = std::make_shared<FakeFramePresenter>();
    std::shared_ptr<FakeOverlayPresenter> overlay = std::make_shared<FakeOverlayPresenter>();
    std::shared_ptr<FakeTileAssembler> tileAssembler = std::make_shared<FakeTileAssembler>();
    /// Owned by the pipeline.
    RecordingPipelineOutput* output = nullptr;
    // Declared last, so the rig lets go of it before the fakes, clock and log that it was given.
    std::shared_ptr<DisplayPipeline> pipeline;

    explicit PictureRig(bool withDecoder = false, bool withTiles = false)
        : assembler(std::make_shared<FakeFrameAssembler>(withDecoder ? &decoder : nullptr)) {
        std::optional<DisplayTileParts> tiles;
        if (withTiles) {
            tiles = DisplayTileParts{tileAssembler, overlay, PixelSize{960, 540}};
        }
        auto recording = std::make_unique<RecordingPipelineOutput>();
        // The plain pointer must be taken before the move below, which leaves the unique pointer
        // null. It is good only while the pipeline keeps its output.
        output = recording.get();
        pipeline = DisplayPipeline::make(receiver, assembler, presenter, environment(), std::move(recording), tiles);
    }
    // Passes the addresses of the rig's own members, so the rig must stay where it was built for
    // as long as the pipeline uses them.
    PipelineEnvironment environment() { return PipelineEnvironment{&clock, &timers, &log, nullptr}; }

    void run() { step.runReady(); }
    // Runs the ready steps before returning, as deliver and presented do, so a test can check the
    // outcome on its next line.
    void configure(const StreamProfile& profile, std::uint64_t generation) {
        pipeline->configure(profile, CaptureGeneration(generation));
        run();
    }
    // The body must be the one that belongs to the header's kind, with parts of the lengths the
    // header states.
    void deliver(const wire::FrameHeader& header, std::vector<std::vector<std::uint8_t>> body) {
        receiver->deliverFrame(header, std::move(body));
        run();
    }
    // Plays the presenter's part: the fake does its reporting when the test calls this, so a test
    // can leave a frame waiting as long as it needs.
    void presented(std::uint64_t sequence) {
        presenter->reportPresented(PresentedFrame{FrameSequenceNumber(sequence), {}, 0, false});
        run();
    }
    /// Index of the picture-check timer in the virtual timers.
    static constexpr std::size_t pictureCheckTimer = 0;
    static constexpr std::size_t holdTimer = 1;
};

} // namespace ov::testing
