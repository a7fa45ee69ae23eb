/*
 * Works out where a focused text field appears in the picture a touch display shows, and whether a
 * tap was aimed at that field. Taps arrive normalized to the whole picture while fields and
 * screens are in desktop points, so both directions of the mapping go through the content area
 * PictureContent computes. TapDetector keeps an open press between calls, so inputs must reach it
 * in order; the placement itself holds no state.
 */
#include "computer/core/devices/TextFocusPlacement.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace ov {

namespace computer {

PictureContent::PictureContent(double desktopWidth, double desktopHeight, std::optional<PointSize> picture) noexcept {
    // The negated comparisons also turn away NaN. Returning early leaves the area at its default,
    // the whole picture.
    if (!picture || picture->width <= 0 || picture->height <= 0 || !(desktopWidth > 0) || !(desktopHeight > 0)) {
        return;
    }
    const auto pictureWidth = static_cast<double>(picture->width);
    const auto pictureHeight = static_cast<double>(picture->height);
    // The smaller ratio makes both sides fit. A 1600 by 900 desktop in a 1000 by 1000 picture gets
    // 0.625 and covers 1000 by 562.5, so its area starts at y 0.21875 with height 0.5625.
    const double scale = std::min(pictureWidth / desktopWidth, pictureHeight / desktopHeight);
    const double scaledWidth = desktopWidth * scale;
    const double scaledHeight = desktopHeight * scale;
    if (pictureWidth - scaledWidth >= 1.0 || pictureHeight - scaledHeight >= 1.0) {
        area = NormalizedRect{{(pictureWidth - scaledWidth) / 2.0 / pictureWidth,
                               (pictureHeight - scaledHeight) / 2.0 / pictureHeight},
                              scaledWidth / pictureWidth,
                              scaledHeight / pictureHeight};
    }
}

} // namespace computer

std::optional<NormalizedPoint> TapDetector::tap(const TouchInput& input) {
    std::optional<NormalizedPoint> tapped;
    if (const auto* pointer = std::get_if<TouchInput::Pointer>(&input.value)) {
        for (const auto& sample : pointer->samples) {
            const bool primary = sample.button == PointerButton::primary;
            switch (sample.phase) {
            case PointerPhase::move: break;
            // Pressing another button discards an open primary press, so the primary release that
            // follows is no tap.
            case PointerPhase::press: press_ = primary ? std::optional(sample.point) : std::nullopt; break;
            case PointerPhase::release:
                if (primary && press_) {
                    tapped = press_;
                }
                press_.reset();
                break;
            case PointerPhase::cancel: press_.reset(); break;
            }
        }
    } else if (const auto* pen = std::get_if<TouchInput::Pen>(&input.value)) {
        for (const auto& sample : pen->samples) {
            switch (sample.phase) {
            case PenPhase::down: press_ = sample.point; break;
            case PenPhase::up:
                // Pointer and pen share the open press. An up without one must not wipe a tap
                // found earlier in this input.
                if (press_) {
                    tapped = press_;
                }
                press_.reset();
                break;
            case PenPhase::cancel:
            case PenPhase::leave: press_.reset(); break;
            case PenPhase::move:
            case PenPhase::hover:
            case PenPhase::enter: break;
            }
        }
    }
    return tapped;
}

std::optional<TextFocusReport> TextFocusPlacement::report(const FocusedTextField& field, const DesktopRect& screen,
                                                          PointSize picture, const std::optional<NormalizedPoint>& tap) {
    if (screen.size.width <= 0 || screen.size.height <= 0) {
        return std::nullopt;
    }
    const DesktopFrame bounds = DesktopFrame::from(screen);
    const auto visible = field.frame.clipped(bounds);
    if (!visible) {
        return std::nullopt;
    }
    const NormalizedRect content = computer::PictureContent(bounds.width, bounds.height, picture).area;
    const auto place = [&](const DesktopFrame& frame) {
        return NormalizedRect{{content.origin.x + (frame.x - bounds.x) / bounds.width * content.width,
                               content.origin.y + (frame.y - bounds.y) / bounds.height * content.height},
                              frame.width / bounds.width * content.width,
                              frame.height / bounds.height * content.height};
    };

    TextFocusReport report;
    report.frame = place(*visible);
    if (field.caret) {
        // A caret wholly off the screen is left out, yet the field is still reported.
        if (const auto caret = field.caret->clipped(bounds)) {
            report.caret = place(*caret);
        }
    }
    if (tap) {
        // The inverse of place: with the area above, a tap at y 0.5 gives (0.5 - 0.21875) /
        // 0.5625, half way down the screen. The test uses the unclipped frame, so the margin is
        // not measured from a screen edge that cuts the field.
        const double tapX = (tap->x - content.origin.x) / content.width * bounds.width + bounds.x;
        const double tapY = (tap->y - content.origin.y) / content.height * bounds.height + bounds.y;
        report.reveals = field.frame.contains(tapX, tapY, revealMargin);
    }
    report.isSecure = field.isSecure;
    return report;
}

} // namespace ov
