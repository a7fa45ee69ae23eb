#pragma once

#include "core/concurrency/ClockService.h"
#include "core/input/CursorPresence.h"
#include "core/input/PointerPinRule.h"
#include "core/input/StageRect.h"
#include "core/logging/IntervalGate.h"
#include "core/logging/LogSink.h"
#include "ports/stage/StageRecords.h"
#include "rendering/cursor/SettlingPointerEcho.h"
#include "rendering/picture/ThrottledWarning.h"
#include "rendering/surface/SurfaceLayers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ov::rendering {

/// What the cursor presenter hands to the layer: the image and a revision raised at every image
/// change, so that each image is decoded once.
struct CursorState {
    std::optional<CursorImage> image;
    std::uint64_t imageRevision = 0;
    bool operator==(const CursorState&) const = default;
};

/// This machine's pointer as the cursor layer moves and holds it; the window system's calls.
struct PointerAccess {
    /// The pointer's global location, in stage points; none when it cannot be read.
    std::function<std::optional<StageVector>()> location;
    std::function<void(StageVector)> warp;
    /// Whether mouse movement moves the pointer (false while the pointer is held).
    std::function<void(bool)> associate;
    /// The bounds of the first screen containing the point.
    std::function<std::optional<StageRect>(StageVector)> screenAt;
};

/// Draws one computer's cursor on its surface's cursor layer: decodes each image once (refusing
/// images that are not a PNG of their announced size, or larger than the wire allows, before
/// decoding), places the cursor where the computer or this machine's settling pointer says, holds
/// this machine's pointer while its motion is forwarded, and puts it back onto the computer's
/// cursor once it settles. Main thread only.
class CursorLayerController {
public:
    CursorLayerController(SurfaceLayers::CursorLayer& layer, std::function<void()> layerChanged, LogSink& log,
                          ClockService& clock, MainScheduler& main, PointerAccess pointer);
    CursorLayerController(const CursorLayerController&) = delete;
    CursorLayerController& operator=(const CursorLayerController&) = delete;

    void apply(const CursorState& state);
    /// A reset's delivery: hides the cursor at once.
    void hideForReset();
    void place(const CursorPresence& presence);
    void echoPointer(const std::optional<PointerEcho>& echo);
    void setPictureRect(std::optional<ViewRect> rect);
    void close();

    PointerMotion pointerMotion() const;
    bool holdsPointer() const;
    bool isClosed() const noexcept { return isClosed_; }
    const CursorPresence& presence() const noexcept { return presence_; }

    std::function<void(NormalizedPoint)> warp;
    std::function<std::optional<StageVector>(NormalizedPoint)> locate;

private:
    void hold(bool on);
    void reconcile();
    void render();

    SurfaceLayers::CursorLayer& layer_;
    std::function<void()> layerChanged_;
    LogSink& log_;
    ClockService& clock_;
    ThrottledWarning warnings_;
    CursorState state_;
    CursorPresence presence_ = CursorPresence::hidden();
    std::optional<MonotonicInstant> presenceChangedAt_;
    IntervalGate motionReconcileLogGate_{TimeSpan::seconds(std::int64_t{1})};
    std::uint64_t decodedRevision_ = 0;
    std::shared_ptr<const BgraImage> decodedImage_;
    std::optional<ViewRect> pictureRect_;
    bool isClosed_ = false;
    SettlingPointerEcho localPointer_;
    PointerAccess pointer_;
    bool isHoldingPointer_ = false;
    std::optional<StageVector> heldAt_;
    PointerPinRule pin_;
    /// Whether the log said how the held pointer is kept parked.
    bool saidPinned_ = false;
};

} // namespace ov::rendering
