#pragma once

#include "blockvideo/TileComposer.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "ports/tiles/TileAssembler.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace ov::blockvideo::testing {

/// Records a tile assembler's answers, delivered on the harness's own thread.
class RecordedAnswers final : public TileAssemblerOutput {
public:
    struct Composed { OverlayPicture picture; };
    struct Prepared { OverlayPicture picture; FrameSequenceNumber video; };
    using Answer = std::variant<Composed, Prepared, TileAssemblyFailure>;

    void tileAssemblerDidCompose(TileAssembler&, const OverlayPicture& overlay) override { add(Composed{overlay}); }
    void tileAssemblerDidPrepare(TileAssembler&, const OverlayPicture& overlay, FrameSequenceNumber video) override {
        add(Prepared{overlay, video});
    }
    void tileAssemblerDidFail(TileAssembler&, const TileAssemblyFailure& failure) override { add(failure); }

    /// The next answer not yet taken; none when nothing came within a generous safety limit.
    std::optional<Answer> next() {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return taken_ < answers_.size(); })) {
            return std::nullopt;
        }
        return answers_[taken_++];
    }

private:
    void add(Answer answer) {
        {
            const std::lock_guard lock(mutex_);
            answers_.push_back(std::move(answer));
        }
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Answer> answers_;
    std::size_t taken_ = 0;
};

/// A composer with a delivery queue of its own and the test's recorder as output.
struct ComposerHarness {
    explicit ComposerHarness(TileComposer::Options options = {}) : composer(TileComposer::make(std::move(options))) {}
    ~ComposerHarness() {
        composer->close();
        // Answers already posted hold the composer, and its compose thread may still be posting
        // more: the delivery queue keeps running until the last of them has let the composer (and
        // with it the compose thread) go, so nothing posts to the queue once it is destroyed.
        const std::weak_ptr<TileComposer> closing = composer;
        composer.reset();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30); // safety net
        while (!closing.expired() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        work.reset();
        runner.join();
    }

    static TileOverlayStream stream(PixelSize raster, bool skip, bool overlay, PixelSize stageTile,
                                    std::uint64_t generation = 1) {
        TileOverlayStream s;
        s.tiles.width = static_cast<std::uint32_t>(raster.width);
        s.tiles.height = static_cast<std::uint32_t>(raster.height);
        s.tiles.skip = skip;
        s.tiles.overlay = overlay;
        s.colourTags = ColourTags::desktop;
        s.generation = CaptureGeneration(generation);
        s.stageTile = stageTile;
        return s;
    }

    void prepare(const TileOverlayStream& s) { composer->prepare(s, context.get_executor(), answers); }

    /// Announces the update, writes its body and finishes it; the refusal when it was refused.
    std::optional<TileRefusal> send(const WrittenTileUpdate& update) {
        const TileAssemblyStart start = composer->beginTiles(update.header);
        if (const auto* refusal = std::get_if<TileRefusal>(&start)) {
            return *refusal;
        }
        FrameBodySink* sink = std::get<FrameBodySink*>(start);
        sink->write(wire::FrameBodyChunk{0, 0, update.descriptor});
        sink->write(wire::FrameBodyChunk{1, 0, update.bands});
        composer->endTiles(FrameEnd::complete);
        return std::nullopt;
    }

    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread runner{[this] { context.run(); }};
    std::shared_ptr<RecordedAnswers> answers = std::make_shared<RecordedAnswers>();
    std::shared_ptr<TileComposer> composer;
};

} // namespace ov::blockvideo::testing
