/*
 * Combines the computer's cursor state and presence with this machine's pointer into one layer
 * state, and parks or moves that pointer to match. Inputs are stored first and then drawn by
 * `render`, which works out visibility and frame afresh from the stored state. `hold` parks the
 * pointer and detaches it from the mouse, `echoPointer` keeps it parked, and `reconcile` moves it
 * onto the computer's cursor and ends the hold. After `close` the cursor stays hidden.
 */
#include "rendering/cursor/CursorLayerController.h"

#include "rendering/cursor/CursorImageDecoder.h"
#include "rendering/cursor/CursorLayerGeometry.h"
#include "wire/control/CursorMessages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ov::rendering {

CursorLayerController::CursorLayerController(SurfaceLayers::CursorLayer& layer, std::function<void()> layerChanged,
                                             LogSink& log, ClockService& clock, MainScheduler& main, PointerAccess pointer)
    : layer_(layer), layerChanged_(std::move(layerChanged)), log_(log), clock_(clock),
      warnings_(log, LogCategory::cursor, clock, main), localPointer_(clock, main), pointer_(std::move(pointer)) {
    layer_.hidden = true;
    // Reconciling comes first so that drawing reads `localPointer_` after `warped` has told it of
    // the move.
    localPointer_.settled = [this] {
        reconcile();
        render();
    };
}

void CursorLayerController::apply(const CursorState& state) {
    if (isClosed_) {
        return;
    }
    state_ = state;
    // The revision alone decides whether to decode: new bytes under an old revision are not looked
    // at. Both sides start at 0, so a first image needs another revision to be seen.
    if (state.imageRevision != decodedRevision_) {
        // Noted before decoding, so a refused image is warned about once for its revision and not
        // tried again at each later state.
        decodedRevision_ = state.imageRevision;
        decodedImage_.reset();
        if (state.image) {
            const CursorImage& image = *state.image;
            const auto header = PNGHeader::pixelSize(image.pngData);
            constexpr auto largest = static_cast<std::int64_t>(wire::CursorShape::maximumPixelDimension);
            // Refused before decoding: an image larger than the wire allows would size the decoder's
            // allocation from the peer's word alone.
            if (!header || *header != image.pixelSize || header->width < 1 || header->height < 1 ||
                header->width > largest || header->height > largest) {
                warnings_.record("A cursor image that is not a PNG of " + image.pixelSize.description() + " was ignored");
            } else if (auto decoded = decodeCursorPNG(image.pngData, largest)) {
                decodedImage_ = std::make_shared<const BgraImage>(std::move(*decoded));
            } else {
                warnings_.record(fmt::format("A cursor image of {} bytes could not be decoded", image.pngData.size()));
            }
        }
        layer_.image = decodedImage_;
    }
    // An image that appears or goes away can start or end the hold, since `holdsPointer` asks for
    // one.
    hold(holdsPointer());
    render();
}

void CursorLayerController::hideForReset() {
    if (isClosed_ || !presence_.isVisible()) {
        return;
    }
    presence_ = CursorPresence::hidden();
    presenceChangedAt_ = clock_.now();
    reconcile();
    render();
}

void CursorLayerController::place(const CursorPresence& presence) {
    // An equal presence leaves `presenceChangedAt_` alone, so the time in the log below counts
    // from the last real change.
    if (isClosed_ || presence == presence_) {
        return;
    }
    presence_ = presence;
    presenceChangedAt_ = clock_.now();
    reconcile();
    render();
}

void CursorLayerController::setPictureRect(std::optional<ViewRect> rect) {
    pictureRect_ = rect;
    render();
}

PointerMotion CursorLayerController::pointerMotion() const {
    if (isClosed_) {
        return PointerMotion::pointsOnly;
    }
    return localPointer_.motion(presence_, state_.image.has_value());
}

bool CursorLayerController::holdsPointer() const { return localPointer_.isFollowingMotion() && state_.image.has_value(); }

void CursorLayerController::render() {
    std::optional<CursorLayerGeometry> geometry;
    if (!isClosed_ && decodedImage_ && state_.image && pictureRect_) {
        const CursorPresence shown = localPointer_.shown(presence_);
        if (shown.point()) {
            geometry = CursorLayerGeometry::make(*pictureRect_, state_.image->sizeInDisplay, state_.image->hotspot,
                                                 *shown.point());
        }
    }
    const bool hidden = !geometry;
    // A hidden cursor keeps its last frame, so hiding it does not also count as a move.
    const ViewRect frame = geometry ? geometry->frame() : layer_.frame;
    if (hidden != layer_.hidden || frame != layer_.frame || layer_.image != decodedImage_) {
        layer_.hidden = hidden;
        layer_.frame = frame;
        layer_.image = decodedImage_;
        layerChanged_();
    }
}

// Acts on a change of state alone; a repeated call neither parks the pointer again nor restarts
// the pin rule. Releasing leaves the pointer where it is and gives it back to the mouse.
void CursorLayerController::hold(bool on) {
    if (on == isHoldingPointer_) {
        return;
    }
    isHoldingPointer_ = on;
    if (!on) {
        heldAt_.reset();
        if (pointer_.associate) {
            pointer_.associate(true);
        }
        return;
    }
    const auto location = pointer_.location ? pointer_.location() : std::nullopt;
    if (location) {
        StageVector parking = *location;
        if (const auto screen = pointer_.screenAt ? pointer_.screenAt(*location) : std::nullopt) {
            const double inset = PointerPinRule::edgeInset;
            // Keeps the parking place at least the inset away from the screen's edges. On a screen
            // from 0 to 1920 with an inset of 2, for example, an x of 1919 parks at 1918.
            parking.x = std::min(screen->x + screen->width - inset, std::max(location->x, screen->x + inset));
            parking.y = std::min(screen->y + screen->height - inset, std::max(location->y, screen->y + inset));
        }
        heldAt_ = parking;
        if (parking != *location && pointer_.warp) {
            pointer_.warp(parking);
        }
    } else {
        // Without a readable location the pointer is still detached below, but there is no place
        // to put it back to, so `echoPointer` skips its correction.
        heldAt_.reset();
    }
    if (pointer_.associate) {
        pointer_.associate(false);
    }
    pin_ = PointerPinRule(clock_.now());
}

void CursorLayerController::echoPointer(const std::optional<PointerEcho>& echo) {
    if (isClosed_) {
        return;
    }
    // The order matters: `holdsPointer` reads the echo just stored, and `hold` sets the `heldAt_`
    // that the correction below needs.
    localPointer_.update(echo);
    hold(holdsPointer());
    if (echo && echo->isMotion() && heldAt_) {
        const auto& motion = std::get<PointerEcho::Motion>(echo->value());
        const MonotonicInstant now = clock_.now();
        // The echo says where the pointer was while held; the pin rule weighs that against the
        // parking place and the time, and admits the echoes that call for a warp back.
        if (motion.heldAt && pin_.admits(*motion.heldAt, *heldAt_, now)) {
            if (pointer_.warp) {
                pointer_.warp(*heldAt_);
            }
            if (pointer_.associate) {
                pointer_.associate(false);
            }
            // The mouse moves the pointer here whether it is held or not: putting it back is how it
            // is held, all along, and is said once.
            if (!saidPinned_) {
                saidPinned_ = true;
                log_.info(LogCategory::cursor,
                          "keyboard and mouse: the window system cannot detach the held pointer from the mouse; it "
                          "is put back where it is parked whenever the mouse moves it");
            }
        }
    }
    render();
}

void CursorLayerController::reconcile() {
    // The target is worked out against the picture's size, so nothing can be reconciled until
    // there is a rectangle.
    if (!pictureRect_) {
        return;
    }
    const auto target = localPointer_.reconciliation(presence_, pictureRect_->width, pictureRect_->height);
    if (!target) {
        return;
    }
    if (localPointer_.isFollowingMotion()) {
        if (heldAt_ && pointer_.screenAt) {
            if (const auto held = pointer_.screenAt(*heldAt_); held && locate) {
                if (const auto global = locate(*target)) {
                    const auto onAScreen = [this](StageVector p) { return pointer_.screenAt(p).has_value(); };
                    // A target in the edge band of the screen the pointer is held on ends the call
                    // before the warp, leaving the pointer parked and the hold in force.
                    if (PointerPinRule::isOnEdgeBand(*global, *held, onAScreen)) {
                        return;
                    }
                }
            }
        }
        const MonotonicInstant now = clock_.now();
        // Limits the log line to the gate's one second interval; the warp below happens whether or
        // not it is admitted.
        if (motionReconcileLogGate_.admits(now)) {
            const ViewRect& r = *pictureRect_;
            // Distance to the nearest picture edge, in points: at 0.125, 0.75 of an 800 by 600
            // picture the sides give 100 and 150, so 100. It is negative for a target outside the
            // picture.
            const double inside = std::min(r.width * std::min(target->x, 1 - target->x),
                                           r.height * std::min(target->y, 1 - target->y));
            const std::string heldText =
                heldAt_ ? fmt::format("held at {}, {}", std::llround(heldAt_->x), std::llround(heldAt_->y)) : "not held";
            const std::string since = presenceChangedAt_
                                          ? fmt::format("{} ms", (now - *presenceChangedAt_).nanoseconds() / 1'000'000)
                                          : "an unknown time";
            log_.info(LogCategory::cursor,
                      fmt::format("keyboard and mouse: this machine's pointer, {}, was put onto the Computer's at "
                                  "{:.3f}, {:.3f} of the picture, {} pt inside its edge, where kind 14 had put it {} before",
                                  heldText, target->x, target->y, static_cast<std::int64_t>(std::trunc(inside)), since));
        }
    }
    if (warp) {
        warp(*target);
    }
    localPointer_.warped(*target);
    // Released after the warp, so the mouse takes over from the computer's cursor and not from the
    // parking place.
    if (isHoldingPointer_) {
        isHoldingPointer_ = false;
        heldAt_.reset();
        if (pointer_.associate) {
            pointer_.associate(true);
        }
    }
}

void CursorLayerController::close() {
    // Set first, so that a call arriving from one of the callbacks below already finds the
    // controller closed.
    isClosed_ = true;
    state_ = CursorState{};
    presence_ = CursorPresence::hidden();
    localPointer_.end();
    // A pointer still held must be given back here, or the mouse would stay detached from it after
    // the cursor is gone.
    if (isHoldingPointer_) {
        isHoldingPointer_ = false;
        heldAt_.reset();
        if (pointer_.associate) {
            pointer_.associate(true);
        }
    }
    warp = nullptr;
    decodedImage_.reset();
    layer_.image.reset();
    layer_.hidden = true;
    layerChanged_();
}

} // namespace ov::rendering
