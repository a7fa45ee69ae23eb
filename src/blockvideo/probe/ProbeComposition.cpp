#include "blockvideo/probe/ProbeComposition.h"

#include "wire/framing/MessageReader.h"

#include <asio/thread_pool.hpp>

#include <chrono>

namespace ov::blockvideo {
namespace {

/// The thread every probe composition's answers are delivered on. It lives as long as the process,
/// not as one composition: the assembler's compose thread, which nothing joins, may still be inside
/// the post that delivered the answer a composition waited for when that composition ends, so the
/// executor it posts to must outlive every composition. It is never destroyed, not even at exit:
/// a compose thread may still be posting to it while the process ends.
asio::any_io_executor answerExecutor() {
    static asio::thread_pool* const answers = new asio::thread_pool{1};
    return answers->get_executor();
}

} // namespace

ProbeComposition::ProbeComposition(std::shared_ptr<TileAssembler> composer) : composer_(std::move(composer)) {}

void ProbeComposition::prepare(const TileOverlayStream& stream) {
    composer_->prepare(stream, answerExecutor(), answers_);
}

ProbeComposition::Outcome ProbeComposition::compose(const WrittenTileUpdate& update, TimeSpan within) {
    answers_->clear();
    const TileAssemblyStart start = composer_->beginTiles(update.header);
    if (const auto* refusal = std::get_if<TileRefusal>(&start)) {
        return *refusal;
    }
    FrameBodySink* sink = std::get<FrameBodySink*>(start);
    sink->write(wire::FrameBodyChunk{0, 0, update.descriptor});
    sink->write(wire::FrameBodyChunk{1, 0, update.bands});
    composer_->endTiles(FrameEnd::complete);
    auto outcome = answers_->wait(within);
    return outcome ? std::move(*outcome) : Outcome{TimedOut{}};
}

void ProbeComposition::close() { composer_->close(); }

void ProbeComposition::Answers::clear() {
    const std::lock_guard lock(mutex_);
    answers_.clear();
    while (arrived_.try_acquire()) {
    }
}

std::optional<ProbeComposition::Outcome> ProbeComposition::Answers::wait(TimeSpan within) {
    if (!arrived_.try_acquire_for(std::chrono::nanoseconds(std::max<std::int64_t>(0, within.nanoseconds())))) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    if (answers_.empty()) {
        return std::nullopt;
    }
    Outcome outcome = std::move(answers_.front());
    answers_.pop_front();
    return outcome;
}

void ProbeComposition::Answers::arrive(Outcome outcome) {
    {
        const std::lock_guard lock(mutex_);
        answers_.push_back(std::move(outcome));
    }
    arrived_.release();
}

void ProbeComposition::Answers::tileAssemblerDidCompose(TileAssembler&, const OverlayPicture& overlay) {
    arrive(overlay);
}

void ProbeComposition::Answers::tileAssemblerDidPrepare(TileAssembler&, const OverlayPicture&, FrameSequenceNumber) {}

void ProbeComposition::Answers::tileAssemblerDidFail(TileAssembler&, const TileAssemblyFailure& failure) {
    arrive(failure);
}

} // namespace ov::blockvideo
