#pragma once

#include "blockvideo/TileComposer.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "core/time/TimeSpan.h"

#include <deque>
#include <memory>
#include <optional>
#include <mutex>
#include <semaphore>
#include <variant>

namespace ov::blockvideo {

/// Drives one tile assembler synchronously for the probe: hands it an update and waits, with a time
/// limit, for its answer, which it delivers on the probes' answer thread.
class ProbeComposition {
public:
    struct TimedOut {};
    using Outcome = std::variant<OverlayPicture, TileAssemblyFailure, TileRefusal, TimedOut>;

    explicit ProbeComposition(std::shared_ptr<TileAssembler> composer);
    ProbeComposition(const ProbeComposition&) = delete;
    ProbeComposition& operator=(const ProbeComposition&) = delete;

    /// Throws `TileAssemblyFailure` as the assembler's `prepare` does.
    void prepare(const TileOverlayStream& stream);
    Outcome compose(const WrittenTileUpdate& update, TimeSpan within);
    void close();

private:
    /// Held weakly by the assembler: an answer that comes after the composition is gone is dropped.
    class Answers final : public TileAssemblerOutput {
    public:
        void tileAssemblerDidCompose(TileAssembler& assembler, const OverlayPicture& overlay) override;
        void tileAssemblerDidPrepare(TileAssembler& assembler, const OverlayPicture& overlay,
                                     FrameSequenceNumber forVideo) override;
        void tileAssemblerDidFail(TileAssembler& assembler, const TileAssemblyFailure& failure) override;

        void arrive(Outcome outcome);
        void clear();
        std::optional<Outcome> wait(TimeSpan within);

    private:
        std::mutex mutex_;
        std::deque<Outcome> answers_;
        std::counting_semaphore<> arrived_{0};
    };

    std::shared_ptr<TileAssembler> composer_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

} // namespace ov::blockvideo
