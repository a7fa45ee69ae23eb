#pragma once

#include "ports/frame/FramePath.h"
#include "ports/tiles/TileAssembler.h"
#include "wire/framing/MessageReader.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// A tile assembler the test scripts: it keeps a transcript of its calls ("prepare 3",
/// "begin 9", "finish", "abandon", "invalidate 12 video 8", "resize 640x360", "reset", "close"),
/// takes or refuses tile bodies when told, and hands the test's overlay pictures and failures to
/// its output (held weakly) on the queue given to `prepare`.
class FakeTileAssembler final : public TileAssembler {
public:
    void prepare(const TileOverlayStream& stream, asio::any_io_executor deliveringOn,
                 std::weak_ptr<TileAssemblerOutput> output) override;
    TileAssemblyStart beginTiles(const wire::FrameHeader& header) override;
    void endTiles(FrameEnd end) override;
    void invalidate(const TileBitmap& tiles, FrameSequenceNumber video) override;
    void resize(PixelSize toStageTile) override;
    void reset() override;
    void close() override;

    // The test's side.
    void failNextPreparation(TileAssemblyFailure failure);
    void refuseTiles(std::optional<TileRefusal> refusal);
    bool compose(OverlayPicture picture);
    bool prepared(OverlayPicture picture, FrameSequenceNumber forVideo);
    bool fail(TileAssemblyFailure failure);

    std::vector<std::string> transcript() const;
    void clearTranscript();
    std::optional<TileOverlayStream> stream() const;
    std::size_t bytesWritten() const;

private:
    class Sink final : public FrameBodySink {
    public:
        explicit Sink(FakeTileAssembler& owner) : owner_(owner) {}
        void write(const wire::FrameBodyChunk& chunk) override;

    private:
        FakeTileAssembler& owner_;
    };

    template <class Call>
    bool post(Call call);

    Sink sink_{*this};
    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::optional<TileAssemblyFailure> preparationFailure_;
    std::optional<TileRefusal> refusal_;
    std::optional<TileOverlayStream> stream_;
    asio::any_io_executor queue_;
    std::weak_ptr<TileAssemblerOutput> output_;
    std::size_t bytes_ = 0;
};

} // namespace ov::testing
