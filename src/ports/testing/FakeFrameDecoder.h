#pragma once

#include "ports/frame/FramePath.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace ov::testing {

/// A frame decoder whose decoding the test drives: `decode` keeps the sample and its overlay;
/// `finishNext` answers the oldest one on the attached queue, as a decoded picture or with a
/// failure; `reset` drops everything not yet answered. The output is held weakly.
class FakeFrameDecoder final : public FrameDecoder {
public:
    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FrameDecoderOutput> output) override;
    void decode(DisplaySample sample, std::optional<OverlayPicture> pairedWith) override;
    void reset() override;

    /// False when nothing waits.
    bool finishNext(std::optional<FrameAssemblyFailure> failure = std::nullopt);
    std::size_t waiting() const;
    std::size_t decodeCount() const;
    std::size_t resetCount() const;
    bool isAttached() const;

private:
    struct Waiting {
        DisplaySample sample;
        std::optional<OverlayPicture> pairedWith;
    };

    mutable std::mutex mutex_;
    asio::any_io_executor queue_;
    std::weak_ptr<FrameDecoderOutput> output_;
    std::deque<Waiting> waiting_;
    std::size_t decodes_ = 0;
    std::size_t resets_ = 0;
};

} // namespace ov::testing
