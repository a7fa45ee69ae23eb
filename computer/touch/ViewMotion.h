#pragma once

#include "computer/touch/PictureViewport.h"
#include "computer/touch/ScrollMomentum.h"
#include "core/common/HashCombine.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/time/MonotonicInstant.h"

#include <utility>
#include <variant>

namespace ov {

/// A coasting viewer: the viewport without rubber-band resistance, carried on by a decaying momentum.
struct ViewGlide {
    PictureViewport raw;
    ScrollMomentum momentum;
    MonotonicInstant last;
    bool operator==(const ViewGlide&) const = default;
};

/// An eased move of the viewer from one viewport to another over 0.3 s.
struct ViewSettle {
    static constexpr TimeSpan duration = TimeSpan::milliseconds(300L);

    PictureViewport from;
    PictureViewport to;
    MonotonicInstant start;

    /// The viewport at `now` (an instant before the start counts as the start) and whether the move is over.
    std::pair<PictureViewport, bool> viewport(MonotonicInstant now) const;

    bool operator==(const ViewSettle&) const = default;
};

/// The viewer's motion after the fingers leave.
struct ViewMotion {
    std::variant<ViewGlide, ViewSettle> value;
    bool operator==(const ViewMotion&) const = default;
};

/// What the viewer gesture recogniser asks the viewer to do.
struct ViewerAction {
    struct Viewport {
        PictureViewport viewport;
        bool operator==(const Viewport&) const = default;
    };
    struct MovedView {
        bool operator==(const MovedView&) const = default;
    };
    struct ShowNextScreen {
        bool operator==(const ShowNextScreen&) const = default;
    };
    struct ShowPreviousScreen {
        bool operator==(const ShowPreviousScreen&) const = default;
    };
    struct ShowAllScreens {
        bool operator==(const ShowAllScreens&) const = default;
    };
    std::variant<Viewport, MovedView, ShowNextScreen, ShowPreviousScreen, ShowAllScreens> value;
    bool operator==(const ViewerAction&) const = default;
};

/// The viewer facts the gesture recogniser is given: where a pinch goes, the current viewport, the
/// area the picture is seen through, and whether view changes jump instead of animating.
struct ViewerTouch {
    PinchTarget pinch = PinchTarget::thisScreen;
    PictureViewport viewport;
    StageRect area;
    bool reducesMotion = false;
    bool operator==(const ViewerTouch&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::ViewGlide> {
    std::size_t operator()(const ov::ViewGlide& g) const noexcept { return ov::hashValues(g.raw, g.momentum, g.last); }
};
template <>
struct std::hash<ov::ViewSettle> {
    std::size_t operator()(const ov::ViewSettle& s) const noexcept { return ov::hashValues(s.from, s.to, s.start); }
};
template <>
struct std::hash<ov::ViewMotion> {
    std::size_t operator()(const ov::ViewMotion& m) const noexcept {
        std::size_t seed = m.value.index();
        std::visit([&seed](const auto& v) { ov::hashInto(seed, v); }, m.value);
        return seed;
    }
};
template <>
struct std::hash<ov::ViewerAction> {
    std::size_t operator()(const ov::ViewerAction& a) const noexcept {
        std::size_t seed = a.value.index();
        if (const auto* viewport = std::get_if<ov::ViewerAction::Viewport>(&a.value)) {
            ov::hashInto(seed, viewport->viewport);
        }
        return seed;
    }
};
template <>
struct std::hash<ov::ViewerTouch> {
    std::size_t operator()(const ov::ViewerTouch& t) const noexcept {
        return ov::hashValues(t.pinch, t.viewport, t.area, t.reducesMotion);
    }
};
