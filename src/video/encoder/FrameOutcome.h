#pragma once

#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "ports/frame/PixelBuffer.h"
#include "video/encoder/CompressionSession.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace ov::video {

/// What one single-frame encode gave.
struct FrameOutcome {
    /// A sample came out, with its format description (none when the sample has none).
    struct Encoded {
        std::shared_ptr<const CompressedFormatDescription> format;
        friend bool operator==(const Encoded&, const Encoded&) = default;
    };
    /// The submission or the output failed with the status; none when no answer came in time.
    struct Failed {
        std::optional<std::int32_t> status;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    /// The session reported the frame as dropped.
    struct DroppedByRateControl {
        friend bool operator==(const DroppedByRateControl&, const DroppedByRateControl&) = default;
    };
    std::variant<Encoded, Failed, DroppedByRateControl> value;

    /// How long `encoding` waits for the output.
    static constexpr TimeSpan timeout = TimeSpan::seconds(2);

    /// Encodes `picture` as frame `index` of a stream at `rate` in a session made without an output
    /// router, asks the session to complete its frames when `completing` is set, and waits on this
    /// thread at most `timeout` after the submission for the output. A late answer changes nothing.
    static FrameOutcome encoding(const PixelBuffer& picture, std::int64_t index, FrameRate rate, CompressionSession& session,
                                 bool completing);

    friend bool operator==(const FrameOutcome&, const FrameOutcome&) = default;
};

} // namespace ov::video
