#pragma once

#include "blockvideo/compose/CommandThread.h"
#include "blockvideo/compose/ComposeValues.h"
#include "blockvideo/compose/TileIntake.h"
#include "core/concurrency/LockedValue.h"
#include "ports/frame/FramePath.h"
#include "ports/tiles/TileAssembler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::blockvideo {

/// The display's tile assembler: one per tile stream. On the caller's queue, under one short lock,
/// it accepts or refuses each announced update at once and copies the body into a `TileIntake` as it
/// arrives; on its own "Tile compose" thread a `TileComposingCore` decodes, draws and answers. Every
/// `prepare`, `reset` and `close` starts a new epoch, and answers of an older epoch never reach the
/// output.
///
/// Promises: callers never wait for decoding or drawing; at most three finished updates wait for
/// the compose thread (a fourth is refused `noBufferAvailable`, never buffered); streams larger than
/// the largest raster this display offered are refused at `prepare`, so every allocation made for a
/// stream is bounded by that offer; body buffers are reused from update to update.
class TileComposer final : public TileAssembler, public std::enable_shared_from_this<TileComposer> {
public:
    struct Options {
        /// The largest raster this display offered (either orientation); none: only the wire's limit.
        std::optional<PixelSize> largestRaster;
        /// Threads that may decode the blocks of one render together.
        int decodeThreads = 2;
        std::function<TilePaint()> paint;
    };

    static constexpr std::int64_t largestPaddedSide = 16384;

    static std::shared_ptr<TileComposer> make(Options options);
    static std::shared_ptr<TileComposer> make() { return make(Options{}); }
    ~TileComposer() override;

    void prepare(const TileOverlayStream& stream, asio::any_io_executor deliveringOn,
                 std::weak_ptr<TileAssemblerOutput> output) override;
    TileAssemblyStart beginTiles(const wire::FrameHeader& header) override;
    void endTiles(FrameEnd end) override;
    void invalidate(const TileBitmap& tiles, FrameSequenceNumber video) override;
    void resize(PixelSize toStageTile) override;
    void reset() override;
    void close() override;
    void drawOn(std::shared_ptr<BlockTileSurface> surface) override;

    struct Private {};
    TileComposer(Private, Options options);

private:
    class BodySink final : public FrameBodySink {
    public:
        explicit BodySink(TileComposer& owner) : owner_(owner) {}
        void write(const wire::FrameBodyChunk& chunk) override;
        std::uint64_t token = 0;

    private:
        TileComposer& owner_;
    };

    struct Delivery {
        asio::any_io_executor queue;
        std::weak_ptr<TileAssemblerOutput> output;
    };
    struct Prepared {
        TileOverlayStream stream;
        TileGrid grid;
        Delivery delivery;
    };
    struct Gate {
        std::uint64_t epoch = 0;
        std::optional<Prepared> prepared;
        std::optional<TileIntake> intake;
        std::uint64_t nextToken = 1;
        std::int64_t bodiesOut = 0;
        std::vector<std::vector<std::uint8_t>> bandBuffers;
        std::vector<std::uint8_t> descriptorBuffer;
        int nextSink = 0;
        std::shared_ptr<BlockTileSurface> blockSurface;
    };

    void writeChunk(const wire::FrameBodyChunk& chunk, std::uint64_t token);
    void deliver(TileComposeReport report);
    void post(TileComposeCommand command) { thread_.post(std::move(command)); }

    Options options_;
    CommandThread<TileComposeCommand> thread_{"Tile compose"};
    LockedValue<Gate> gate_{Gate{}};
    std::array<BodySink, 2> sinks_{BodySink(*this), BodySink(*this)};
};

} // namespace ov::blockvideo
