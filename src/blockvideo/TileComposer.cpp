/*
 * Takes in tile frames and has them composed on a separate thread. After prepare(), each frame
 * runs through beginTiles(), writes to the returned sink and endTiles(), which posts the finished
 * body as a command; the core's reports come back through deliver() and reach the output on its
 * own executor. The state shared between callers and the compose thread sits behind gate_. Its
 * epoch rises with every prepare(), reset() and close(), and a report with an older epoch is
 * dropped.
 */
#include "blockvideo/TileComposer.h"

#include "blockvideo/compose/TileComposingCore.h"
#include "pipeline/tiles/TileRegions.h"

#include <asio/post.hpp>

namespace ov::blockvideo {
namespace {

using Case = TileAssemblyFailure::Case;

} // namespace

// The thread starts only once the shared pointer exists, because the report callback needs a weak
// pointer to it. A strong one would let the thread's core keep the composer alive, and the
// destructor that posts Stop would not run.
std::shared_ptr<TileComposer> TileComposer::make(Options options) {
    auto composer = std::make_shared<TileComposer>(Private{}, std::move(options));
    std::weak_ptr<TileComposer> weak = composer;
    composer->thread_.start([weak](CommandThread<TileComposeCommand>::Post post) {
        // The compose thread's handler is the core's one owner: the core goes with the thread.
        auto core = std::make_unique<TileComposingCore>(
            [weak](TileComposeReport report) {
                if (auto owner = weak.lock()) {
                    owner->deliver(std::move(report));
                }
            },
            std::move(post));
        return [core = std::move(core)](TileComposeCommand& command) { return core->handle(command); };
    });
    return composer;
}

TileComposer::TileComposer(Private, Options options) : options_(std::move(options)) {}

// The weak pointer held by the core can no longer be locked at this point, so reports from work
// still running are dropped.
TileComposer::~TileComposer() { post(TileComposeCommand{TileComposeCommand::Stop{}}); }

// Every refusal of the stream is thrown before the gate is touched, so a refused stream leaves the
// previous one prepared and its epoch valid.
void TileComposer::prepare(const TileOverlayStream& stream, asio::any_io_executor deliveringOn,
                           std::weak_ptr<TileAssemblerOutput> output) {
    const wire::WireTileBlock& block = stream.tiles;
    if (!block.skip && !block.overlay) {
        throw TileAssemblyFailure(Case::unsupportedStream);
    }
    const auto grid = TileGrid::make({static_cast<std::int64_t>(block.width), static_cast<std::int64_t>(block.height)});
    if (!grid) {
        throw TileAssemblyFailure(Case::unsupportedStream);
    }
    const auto drawable = OverlayDrawable::make(*grid, stream.stageTile);
    if (!drawable) {
        throw TileAssemblyFailure(Case::unsupportedStream);
    }
    if (grid->paddedRaster().width > largestPaddedSide || grid->paddedRaster().height > largestPaddedSide) {
        throw TileAssemblyFailure(Case::unsupportedStream);
    }
    // Block memory, texture and surfaces are sized from this raster: nothing larger than this display
    // offered is taken, whatever the computer announces.
    if (options_.largestRaster) {
        const PixelSize largest = *options_.largestRaster;
        const PixelSize raster = grid->raster();
        // The raster may fit in either orientation. With a largest raster of 1920 by 1080, a
        // stream of 1080 by 1920 passes, while 2000 by 1000 is refused because 2000 exceeds both
        // sides.
        const bool fits = (raster.width <= largest.width && raster.height <= largest.height) ||
                          (raster.width <= largest.height && raster.height <= largest.width);
        if (!fits) {
            throw TileAssemblyFailure(Case::unsupportedStream);
        }
    }
    std::shared_ptr<BlockTileSurface> blockSurface;
    // The new epoch disowns bodies still with the compose thread, so their count restarts at zero.
    // Pooled band buffers survive only when the grid is unchanged. The surface is copied out so
    // that takesBlocks() is called without the lock.
    const std::uint64_t epoch = gate_.withLock([&](Gate& gate) {
        blockSurface = gate.blockSurface;
        ++gate.epoch;
        gate.intake.reset();
        gate.bodiesOut = 0;
        if (!gate.prepared || !(gate.prepared->grid == *grid)) {
            gate.bandBuffers.clear();
        }
        gate.prepared = Prepared{stream, *grid, Delivery{std::move(deliveringOn), std::move(output)}};
        return gate.epoch;
    });
    // The 2 remains only for skip without overlay, since a stream with neither was refused above.
    std::int64_t spareLimit = 2;
    if (block.skip && block.overlay) {
        spareLimit = TileRegions::count(*grid);
    } else if (block.overlay) {
        spareLimit = 16;
    }
    ComposeStream compose{epoch,
                          *grid,
                          *drawable,
                          block.overlay ? TilePresentation::overlay : TilePresentation::picture,
                          spareLimit,
                          stream.colourTags,
                          stream.generation,
                          options_.paint,
                          options_.decodeThreads};
    // The surface's choice is made per stream: its context may have changed since the last one.
    // A whole picture stays on the processor (it is shown as one picture, not as tiles).
    if (blockSurface && block.overlay && blockSurface->takesBlocks()) {
        compose.blockSurface = std::move(blockSurface);
    }
    post(TileComposeCommand{TileComposeCommand::Prepare{std::move(compose)}});
}

// Takes effect with the next prepare(); a stream already handed to the compose thread keeps the
// surface it was given.
void TileComposer::drawOn(std::shared_ptr<BlockTileSurface> surface) {
    gate_.withLock([&](Gate& gate) { gate.blockSurface = std::move(surface); });
}

TileAssemblyStart TileComposer::beginTiles(const wire::FrameHeader& header) {
    return gate_.withLock([&](Gate& gate) -> TileAssemblyStart {
        // A frame begun but never ended is dropped without a report, and its descriptor buffer
        // serves the new frame.
        if (gate.intake) {
            gate.descriptorBuffer = gate.intake->takeDescriptorBuffer();
            gate.intake.reset();
        }
        if (!gate.prepared) {
            return TileRefusal::notPrepared;
        }
        // Generations compare by their low 32 bits, wrapping, as the header carries them.
        const auto difference = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(gate.prepared->stream.generation.value()) - header.captureGeneration);
        if (difference > 0) {
            return TileRefusal::staleGeneration;
        }
        if (difference < 0) {
            return TileRefusal::doesNotMatchAnnouncement;
        }
        const auto* update = std::get_if<wire::WireTileUpdate>(&header.content.value);
        if (update == nullptr || update->width != gate.prepared->stream.tiles.width ||
            update->height != gate.prepared->stream.tiles.height) {
            return TileRefusal::doesNotMatchAnnouncement;
        }
        // Bounds the bodies waiting for the compose thread: with two out a third may begin, with
        // three the frame is refused. endTiles() raises the count and a Recycled report lowers it.
        if (gate.bodiesOut > 2) {
            return TileRefusal::noBufferAvailable;
        }
        const std::uint64_t token = gate.nextToken++;
        std::vector<std::uint8_t> bandBuffer;
        if (!gate.bandBuffers.empty()) {
            bandBuffer = std::move(gate.bandBuffers.back());
            gate.bandBuffers.pop_back();
        }
        gate.intake.emplace(token, header, std::move(gate.descriptorBuffer), std::move(bandBuffer));
        // Two sinks in turn: a receiver still holding the previous one writes with a stale token.
        BodySink& sink = sinks_[static_cast<std::size_t>(gate.nextSink)];
        gate.nextSink = 1 - gate.nextSink;
        sink.token = token;
        return static_cast<FrameBodySink*>(&sink);
    });
}

void TileComposer::BodySink::write(const wire::FrameBodyChunk& chunk) { owner_.writeChunk(chunk, token); }

// The token ties a chunk to its own frame. A late write for a frame that was ended, abandoned or
// replaced finds no intake or another token and is ignored.
void TileComposer::writeChunk(const wire::FrameBodyChunk& chunk, std::uint64_t token) {
    gate_.withLock([&](Gate& gate) {
        if (gate.intake && gate.intake->token() == token) {
            gate.intake->write(chunk);
        }
    });
}

// An abandoned frame gives both buffers back and posts nothing. Otherwise the intake is finished
// under the lock and the command is posted after it is released.
void TileComposer::endTiles(FrameEnd end) {
    if (end == FrameEnd::abandoned) {
        gate_.withLock([&](Gate& gate) {
            if (!gate.intake) {
                return;
            }
            gate.descriptorBuffer = gate.intake->takeDescriptorBuffer();
            gate.bandBuffers.push_back(gate.intake->takeBandBuffer());
            gate.intake.reset();
        });
        return;
    }
    auto finished = gate_.withLock([&](Gate& gate) -> std::optional<std::variant<TileBody, TileAssemblyFailure>> {
        if (!gate.intake) {
            return std::nullopt;
        }
        TileIntake intake = std::move(*gate.intake);
        gate.intake.reset();
        auto result = intake.finish();
        // The descriptor buffer returns at once in both cases. The band buffer leaves with a good
        // body and comes back through a Recycled report; after a failure it goes straight back to
        // the pool.
        gate.descriptorBuffer = intake.takeDescriptorBuffer();
        if (std::holds_alternative<TileBody>(result)) {
            ++gate.bodiesOut;
        } else {
            gate.bandBuffers.push_back(intake.takeBandBuffer());
        }
        return result;
    });
    // There was no intake to finish, for example because reset() or close() ran after the frame
    // began.
    if (!finished) {
        return;
    }
    if (auto* body = std::get_if<TileBody>(&*finished)) {
        post(TileComposeCommand{TileComposeCommand::Compose{std::move(*body)}});
    } else {
        // The failure goes through the compose thread as well, so the output is not called from
        // inside endTiles().
        post(TileComposeCommand{TileComposeCommand::Fail{std::get<TileAssemblyFailure>(*finished)}});
    }
}

void TileComposer::invalidate(const TileBitmap& tiles, FrameSequenceNumber video) {
    const auto grid = gate_.withLock([](const Gate& gate) -> std::optional<TileGrid> {
        return gate.prepared ? std::optional<TileGrid>(gate.prepared->grid) : std::nullopt;
    });
    if (!grid) {
        return;
    }
    // A bitmap made for another grid cannot be mapped onto this one, so everything is invalidated:
    // 100 bits against a grid of 120 tiles marks all 120.
    TileBitmap bitmap = tiles.capacity() == grid->tileCount() ? tiles : grid->allTiles();
    post(TileComposeCommand{TileComposeCommand::Invalidate{std::move(bitmap), video}});
}

// Unlike prepare(), a size that gives no drawable is ignored instead of thrown. The epoch stays,
// so pictures already under way are still delivered.
void TileComposer::resize(PixelSize toStageTile) {
    const auto grid = gate_.withLock([](const Gate& gate) -> std::optional<TileGrid> {
        return gate.prepared ? std::optional<TileGrid>(gate.prepared->grid) : std::nullopt;
    });
    if (!grid) {
        return;
    }
    const auto drawable = OverlayDrawable::make(*grid, toStageTile);
    if (!drawable) {
        return;
    }
    post(TileComposeCommand{TileComposeCommand::Resize{*drawable}});
}

// The stream stays prepared and the pooled buffers are kept, so beginTiles() can follow without
// another prepare().
void TileComposer::reset() {
    const std::uint64_t epoch = gate_.withLock([](Gate& gate) {
        ++gate.epoch;
        gate.intake.reset();
        gate.bodiesOut = 0;
        return gate.epoch;
    });
    post(TileComposeCommand{TileComposeCommand::Reset{epoch}});
}

// Without a prepared stream, beginTiles() answers notPrepared until the next prepare(). The
// surface from drawOn() is kept for it.
void TileComposer::close() {
    const std::uint64_t epoch = gate_.withLock([](Gate& gate) {
        ++gate.epoch;
        gate.prepared.reset();
        gate.intake.reset();
        gate.bodiesOut = 0;
        gate.bandBuffers.clear();
        gate.descriptorBuffer.clear();
        // clear() alone keeps the vector's capacity; this asks for the memory to be released too.
        gate.descriptorBuffer.shrink_to_fit();
        return gate.epoch;
    });
    post(TileComposeCommand{TileComposeCommand::Close{epoch}});
}

void TileComposer::deliver(TileComposeReport report) {
    if (auto* recycled = std::get_if<TileComposeReport::Recycled>(&report.value)) {
        gate_.withLock([&](Gate& gate) {
            // A body of an earlier epoch is no longer counted. If reset() ran with two out and one
            // new body followed, the count is 1, and a late return must not lower it to 0.
            if (recycled->epoch != gate.epoch) {
                return;
            }
            gate.bodiesOut = std::max<std::int64_t>(0, gate.bodiesOut - 1);
            // Returns stop filling the pool once it holds three buffers; a further one is freed.
            if (gate.bandBuffers.size() <= 2) {
                gate.bandBuffers.push_back(std::move(recycled->bytes));
            }
        });
        return;
    }
    const std::uint64_t epoch = std::visit([](const auto& r) { return r.epoch; }, report.value);
    const auto delivery = gate_.withLock([&](const Gate& gate) -> std::optional<Delivery> {
        if (epoch != gate.epoch || !gate.prepared) {
            return std::nullopt;
        }
        return gate.prepared->delivery;
    });
    if (!delivery) {
        return;
    }
    // The handler holds the composer alive until it has run. The epoch is checked again because
    // prepare(), reset() or close() may have run while it was queued. The output is called after
    // the lock is released, so it can call back into the composer.
    asio::post(delivery->queue, [self = shared_from_this(), weakOutput = delivery->output, epoch,
                                 report = std::move(report)]() mutable {
        const bool current = self->gate_.withLock([&](const Gate& gate) { return gate.epoch == epoch; });
        const auto output = current ? weakOutput.lock() : nullptr;
        if (!output) {
            return;
        }
        if (auto* composed = std::get_if<TileComposeReport::Composed>(&report.value)) {
            output->tileAssemblerDidCompose(*self, composed->picture);
        } else if (auto* prepared = std::get_if<TileComposeReport::Prepared>(&report.value)) {
            output->tileAssemblerDidPrepare(*self, prepared->picture, prepared->video);
        } else if (auto* failed = std::get_if<TileComposeReport::Failed>(&report.value)) {
            output->tileAssemblerDidFail(*self, failed->failure);
        }
    });
}

} // namespace ov::blockvideo
