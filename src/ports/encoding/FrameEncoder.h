#pragma once

#include "core/display/PixelSize.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "ports/encoding/EncodeRecords.h"
#include "ports/frame/CapturedFrame.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace ov {

class FrameEncoder;
class PixelBuffer;

/// Called on the queue given to `prepare`.
class FrameEncoderOutput {
public:
    virtual ~FrameEncoderOutput() = default;
    virtual void frameEncoderDidAnswer(FrameEncoder& encoder, EncodeAnswer answer) = 0;
    /// The encoder stopped taking pictures.
    virtual void frameEncoderDidFail(FrameEncoder& encoder, const FrameEncoderFailure& failure) = 0;
};

/// Compresses captured pictures into outbound frames. `encode`, `changeAverageBitRate` and
/// `invalidate` are called on the caller's queue; answers and failures come on the queue given to
/// `prepare`. An `answered` outcome is final at once, so the caller may encode its next picture
/// in the same turn.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    virtual bool framesDependOnEarlierFrames() const = 0;
    /// How many encodes may be outstanding at once.
    virtual std::int64_t encodesInFlight() const { return 1; }
    /// Throws `FrameEncoderFailure`. Preparing again is the only way back after `failedBeyondBudget`.
    virtual void prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                         std::shared_ptr<FrameEncoderOutput> output) = 0;
    /// Retunes the running encoder in place; false, changing nothing, when it is not prepared or
    /// cannot be retuned in place.
    virtual bool changeAverageBitRate(BitRate rate) = 0;
    virtual EncodeOutcome encode(const CapturedFrame& frame, const EncodeRequest& request) = 0;
    /// Forgets the prepared target and ends the compression session; nothing is encoded until the
    /// next `prepare`.
    virtual void invalidate() = 0;
};

/// Scales a picture to the encoder's raster.
class EncoderInputScaler {
public:
    virtual ~EncoderInputScaler() = default;
    /// The scaled copy; none when it cannot scale.
    virtual std::shared_ptr<PixelBuffer> scaled(const std::shared_ptr<PixelBuffer>& picture, PixelSize to) = 0;
};

/// The encoder's use of its scaler: asked only for a picture whose size differs from the prepared
/// raster, and made once, on that first need, from the maker given at construction. Used on the
/// encoder's calling queue only.
class EncoderInputScaling {
public:
    using Maker = std::function<std::unique_ptr<EncoderInputScaler>()>;

    explicit EncoderInputScaling(Maker maker = {}) : maker_(std::move(maker)) {}

    /// The picture to encode for `raster`: the picture itself when it already has that size or
    /// when there is no scaler; otherwise the scaled copy, or none when the scaler cannot scale it.
    std::shared_ptr<PixelBuffer> pictureFor(std::shared_ptr<PixelBuffer> picture, PixelSize raster);

private:
    Maker maker_;
    std::unique_ptr<EncoderInputScaler> scaler_;
    bool triedMaking_ = false;
};

} // namespace ov
