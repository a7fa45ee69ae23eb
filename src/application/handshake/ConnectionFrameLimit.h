#pragma once

#include "core/session/DisplaySessionEvent.h"
#include "wire/control/WireDescriptions.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// The frame length limit of one connection's video streams. A larger limit works at once; a
/// smaller one waits until a frame of a newer capture configuration has been shown, so that frames
/// of the old, larger configuration still in flight are not cut.
struct ConnectionFrameLimit {
    /// In force on every stream of the connection; none until a statement first gives one.
    std::optional<std::uint32_t> applied;
    /// A smaller limit waiting to take effect.
    std::optional<std::uint32_t> lower;
    /// The announced capture generation when the smaller limit was stated.
    std::optional<CaptureGeneration> lowerAfter;

    /// The largest frame body what was stated allows.
    static std::uint32_t limit(const std::vector<wire::WireFormatOffer>& formats,
                               const std::optional<wire::WireBC7Offer>& bc7) noexcept;

    /// A new statement allows frames up to `limit`; returns the limit to apply now, if any.
    std::optional<std::uint32_t> stated(std::uint32_t limit, std::optional<CaptureGeneration> announced) noexcept;
    /// The first frame of capture generation `shown` was shown; returns the limit to apply now, if any.
    std::optional<std::uint32_t> firstFrameShown(CaptureGeneration shown) noexcept;

    friend bool operator==(const ConnectionFrameLimit&, const ConnectionFrameLimit&) = default;
};

} // namespace ov
