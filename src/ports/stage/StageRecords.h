#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/input/NormalizedPoint.h"
#include "core/statistics/FrameStageStamps.h"
#include "ports/frame/FrameStampsHash.h"
#include "ports/frame/FrameRecords.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ov {

/// One picture a presenter handed to the screen.
struct PresentedFrame {
    FrameSequenceNumber sequence;
    FrameStageStamps stamps;
    /// Earlier pictures replaced without being shown since the previous presented picture.
    std::int64_t unshownBefore = 0;
    /// The picture was held until a display refresh.
    bool waitedForRefresh = false;

    friend bool operator==(const PresentedFrame&, const PresentedFrame&) = default;
};

/// Why a presenter needs a fresh picture that stands alone.
enum class PresenterRecovery {
    layerFailed,           // the picture layer failed to show a picture
    flushRequiredToResume, // the picture layer must be flushed before it goes on
    retryFailed,           // showing a picture failed again right after such a flush
};

template <>
struct EnumTokens<PresenterRecovery> {
    static constexpr std::array<std::string_view, 3> tokens{"layerFailed", "flushRequiredToResume", "retryFailed"};
};

/// A computer's cursor picture, its size on the stage as fractions of the picture, and its hot spot.
struct CursorImage {
    std::vector<std::uint8_t> pngData;
    PixelSize pixelSize;
    NormalizedSize sizeInDisplay;
    NormalizedPoint hotspot;

    friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PresentedFrame> {
    std::size_t operator()(const ov::PresentedFrame& frame) const noexcept {
        return ov::hashValues(frame.sequence, ov::hashStamps(frame.stamps), frame.unshownBefore, frame.waitedForRefresh);
    }
};
template <>
struct std::hash<ov::PresenterRecovery> : ov::TokenHash<ov::PresenterRecovery> {};
template <>
struct std::hash<ov::CursorImage> {
    std::size_t operator()(const ov::CursorImage& image) const noexcept;
};
