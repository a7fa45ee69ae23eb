#pragma once

#include "core/identity/FrameSequenceNumber.h"
#include "core/statistics/FrameStageStamps.h"
#include "ports/frame/CapturedFrame.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameRecords.h"

#include <functional>
#include <memory>
#include <variant>

namespace ov {

/// The picture pipeline a tapped frame comes from, by object identity.
class TappedStream {
public:
    explicit TappedStream(const void* pipeline) noexcept : pipeline_(pipeline) {}
    const void* pipeline() const noexcept { return pipeline_; }
    friend bool operator==(const TappedStream&, const TappedStream&) = default;

private:
    const void* pipeline_;
};

/// What a frame tap sees of a picture pipeline.
struct TappedFrame {
    struct Captured { CapturedFrame frame; };
    struct Assembled { DisplaySample sample; TappedStream stream; };
    struct Completed { FrameSequenceNumber sequence; FrameStageStamps stamps; };
    struct OverlayComposed { ComposedOverlay overlay; TappedStream stream; };
    std::variant<Captured, Assembled, Completed, OverlayComposed> value;
};

/// An optional observer of a picture pipeline's frames and overlays.
class FrameTap {
public:
    virtual ~FrameTap() = default;
    virtual void observe(const TappedFrame& frame) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::TappedStream> {
    std::size_t operator()(const ov::TappedStream& s) const noexcept { return std::hash<const void*>{}(s.pipeline()); }
};
