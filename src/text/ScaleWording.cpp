/*
 * Looks up the words for display size options and for the window-management group in the text
 * catalog, on each call, keeping nothing in between. The caption of a size preview either takes a
 * fixed line or falls back to the "looks like" line built from the preview's size.
 */
#include "text/ScaleWording.h"

#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include <array>

namespace ov {

namespace ScaleWording {

namespace {
std::string literal(std::string_view key) { return TextCatalog::own().string(key); }
} // namespace

std::string sample() { return literal("scale.sample"); }

std::string name(ScaleOption option) {
    switch (option) {
    case ScaleOption::largerText: return literal("scale.largerText");
    case ScaleOption::default_: return literal("scale.default");
    case ScaleOption::moreSpace: return literal("scale.moreSpace");
    }
    // Reached only by a value outside the listed options, which then reads as the default.
    return literal("scale.default");
}

std::string looksLike(PointSize size) {
    const std::array<std::string, 1> arguments{ValueFormat::size(size)};
    return TextCatalog::own().fill("scale.looksLike", arguments);
}

std::string caption(const ScaleOptionPreview& preview, const std::optional<PointSize>& defaultSize) {
    // Width and height must both match. With a default of 1440 by 900, a moreSpace preview of 1440
    // by 900 gets the fixed line; without a default size, every option shows its own size.
    if (preview.option != ScaleOption::default_ && defaultSize && defaultSize->width == preview.desktopSize.width &&
        defaultSize->height == preview.desktopSize.height) {
        return literal("scale.sameAsDefault");
    }
    return looksLike(preview.desktopSize);
}

} // namespace ScaleWording

namespace WindowsWording {

std::string groupTitle() { return TextCatalog::own().string(std::string_view("windows.group")); }
std::string returnsWindowsTitle() { return TextCatalog::own().string(std::string_view("windows.returnsWindows")); }
std::string needsAccessibility() { return TextCatalog::own().string(std::string_view("windows.needsAccessibility")); }
std::string showPermissionsTitle() { return TextCatalog::own().string(std::string_view("windows.showPermissions")); }

} // namespace WindowsWording

} // namespace ov
