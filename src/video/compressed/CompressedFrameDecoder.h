#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/frame/FramePath.h"
#include "video/compressed/CodecCommandThread.h"
#include "video/compressed/PictureDecodingSession.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ov::video {

/// The display's frame decoder: decodes a stream's undecoded samples with libavcodec on its own
/// thread ("picture decoder") and reports each result on the attached queue, in the order sent.
/// At most `backlogLimit` decodes wait at once: when a dependent frame finds the backlog full it is
/// answered `decodeFailed` at once (so the pipeline asks for a stand-alone picture) and every later
/// dependent frame is too until a stand-alone frame comes; a stand-alone frame that finds it full
/// drops the waiting decodes, which depend on nothing it needs. So a slow decoder bounds memory and
/// latency instead of growing them.
///
/// Promises: `decode` never blocks on decoding; results of decodes sent before a `reset` are never
/// delivered; no thread exists before the first `decode`, and the thread ends after the decoder goes
/// away.
class CompressedFrameDecoder final : public FrameDecoder, public std::enable_shared_from_this<CompressedFrameDecoder> {
public:
    static constexpr std::size_t backlogLimit = 8;

    /// `beforeEachDecode` runs on the decoder thread before each decode (tests hold the thread with it).
    static std::shared_ptr<CompressedFrameDecoder> make(std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock,
                                                        int threadCount = 0, std::function<void()> beforeEachDecode = {});
    ~CompressedFrameDecoder() override;

    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FrameDecoderOutput> output) override;
    void decode(DisplaySample sample, std::optional<OverlayPicture> pairedWith) override;
    void reset() override;

    struct Private {};
    CompressedFrameDecoder(Private, std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock, int threadCount,
                           std::function<void()> beforeEachDecode);

private:
    struct Command {
        bool stop = false;
        std::optional<SampleParts> parts;
        std::optional<OverlayPicture> pairedWith;
        std::uint64_t epoch = 0;
        std::uint64_t flush = 0;
    };
    struct Target {
        asio::any_io_executor queue;
        std::weak_ptr<FrameDecoderOutput> output;
    };
    struct Progress {
        std::optional<Target> target;
        std::uint64_t epoch = 0;
        bool isStarted = false;
        std::size_t waiting = 0;
        /// Decodes sent under an older flush are skipped by the thread.
        std::uint64_t flush = 0;
        bool dropsDependentFrames = false;
    };
    /// The thread's view of the decoder: the progress, not the decoder itself.
    struct Shared {
        LockedValue<Progress> progress{Progress{}};
    };

    void deliver(const Target& target, std::uint64_t epoch, FrameAssemblyResult result, std::optional<OverlayPicture> pairedWith);
    /// Starts the decoder's thread, which owns its decoding session alone (once, at the first sample).
    void startDecodingThread();

    /// Log, clock and progress are shared with the decoder thread, which may outlive this object.
    std::shared_ptr<LogSink> log_;
    std::shared_ptr<ClockService> clock_;
    int threadCount_;
    std::function<void()> beforeEachDecode_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    CodecCommandThread<Command> thread_;
};

} // namespace ov::video
