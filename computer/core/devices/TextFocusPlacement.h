#pragma once

#include "computer/core/stream/DesktopFrame.h"
#include "computer/touch/TouchInput.h"
#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/display/PointSize.h"
#include "core/input/KeyboardEvent.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <optional>

namespace ov {

namespace computer {

/// The part of a picture that shows a desktop of the given size: the desktop scaled to fit and
/// centred, or the whole picture when it fits within a point or any size is unusable.
struct PictureContent {
    NormalizedRect area{{0, 0}, 1, 1};

    PictureContent(double desktopWidth, double desktopHeight, std::optional<PointSize> picture) noexcept;
};

} // namespace computer

/// The text field that has the keyboard focus on the computer, in desktop points.
struct FocusedTextField {
    DesktopFrame frame;
    std::optional<DesktopFrame> caret;
    bool isSecure = false;

    friend bool operator==(const FocusedTextField&, const FocusedTextField&) = default;
};

/// Finds taps in a touch display's input: any press and its release, located where it was
/// pressed. A press left open carries over to the next input.
class TapDetector {
public:
    /// After a tap the focused field is read again after each of these delays.
    static constexpr std::array<TimeSpan, 3> readDelays{TimeSpan::zero, TimeSpan::milliseconds(200),
                                                        TimeSpan::milliseconds(600)};

    TapDetector() = default;

    /// The press point of the last tap completed within this input.
    std::optional<NormalizedPoint> tap(const TouchInput& input);

    const std::optional<NormalizedPoint>& press() const noexcept { return press_; }

    friend bool operator==(const TapDetector&, const TapDetector&) = default;

private:
    std::optional<NormalizedPoint> press_;
};

/// Turns the focused field into a report in the coordinates of the picture sent to a touch display.
struct TextFocusPlacement {
    TextFocusPlacement() = delete;

    /// A tap this close around the field, in desktop points, still reveals it.
    static constexpr double revealMargin = 8.0;

    /// None when the screen is empty or the field lies wholly off it; otherwise its visible part.
    static std::optional<TextFocusReport> report(const FocusedTextField& field, const DesktopRect& screen,
                                                 PointSize picture, const std::optional<NormalizedPoint>& tap);
};

} // namespace ov

template <>
struct std::hash<ov::FocusedTextField> {
    std::size_t operator()(const ov::FocusedTextField& f) const noexcept {
        return ov::hashValues(f.frame, f.caret, f.isSecure);
    }
};
