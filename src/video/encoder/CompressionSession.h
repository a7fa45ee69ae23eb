#pragma once

#include "ports/frame/PixelBuffer.h"
#include "video/encoder/CompressionSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::video {

class CompressionOutputRouter;

/// The rate control a session got.
enum class RateControl { lowLatency, regular, regularAfterLowLatencyRefused };

/// One live compression session of the camera encoder. Made, fed, changed and ended only on the
/// encoder's session thread.
///
/// Promises: every picture `submit` accepts reaches the router's `finish` exactly once with its
/// token, from whichever thread the library answers on; a refused picture answers its non-zero
/// status and reaches the router never.
class CompressionSession {
public:
    virtual ~CompressionSession() = default;
    virtual RateControl rateControl() const noexcept = 0;
    /// Applies the live part of `settings` (bit rate, frame rate); answers the rejected changes,
    /// each as its name and " (status N)".
    virtual std::vector<std::string> retune(const CompressionSettings& settings) = 0;
    /// Encodes one picture of the session's raster (a larger one is read from its top-left corner).
    /// `presentationNanoseconds` increases from call to call; `standsAlone` asks for an IDR.
    virtual std::int32_t submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                                std::uint64_t token) = 0;
};

/// Makes a session delivering to `router`; throws `FrameEncoderFailure` when it cannot.
using CompressionSessionMaker =
    std::function<std::unique_ptr<CompressionSession>(const CompressionSettings& settings, CompressionOutputRouter& router)>;

} // namespace ov::video
