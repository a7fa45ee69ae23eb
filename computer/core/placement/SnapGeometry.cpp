#include "computer/core/placement/SnapGeometry.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov::computer::SnapGeometry {

std::optional<DesktopRect> frame(SnapPosition position, const DesktopRect& area) noexcept {
    const auto x = area.origin.x;
    const auto y = area.origin.y;
    const auto w = area.size.width;
    const auto h = area.size.height;
    const auto halfW = w / 2;
    const auto halfH = h / 2;
    const auto restW = w - halfW;
    const auto restH = h - halfH;
    const auto midX = addingSaturating(x, halfW);
    const auto midY = addingSaturating(y, halfH);
    switch (position) {
    case SnapPosition::leftHalf:
        return DesktopRect{{x, y}, {halfW, h}};
    case SnapPosition::rightHalf:
        return DesktopRect{{midX, y}, {restW, h}};
    case SnapPosition::topLeft:
        return DesktopRect{{x, y}, {halfW, halfH}};
    case SnapPosition::topRight:
        return DesktopRect{{midX, y}, {restW, halfH}};
    case SnapPosition::bottomLeft:
        return DesktopRect{{x, midY}, {halfW, restH}};
    case SnapPosition::bottomRight:
        return DesktopRect{{midX, midY}, {restW, restH}};
    case SnapPosition::fill:
        return area;
    case SnapPosition::back:
        return std::nullopt;
    }
    return std::nullopt;
}

DesktopRect fit(const PointSize& size, const DesktopRect& centre, const DesktopRect& within) noexcept {
    const auto centredX = addingSaturating(centre.origin.x, subtractingSaturating(centre.size.width, size.width) / 2);
    const auto centredY =
        addingSaturating(centre.origin.y, subtractingSaturating(centre.size.height, size.height) / 2);
    const auto x = std::max(within.origin.x, std::min(subtractingSaturating(within.maxX(), size.width), centredX));
    const auto y = std::max(within.origin.y, std::min(subtractingSaturating(within.maxY(), size.height), centredY));
    return {{x, y}, size};
}

} // namespace ov::computer::SnapGeometry
