#pragma once

#include "core/desktop/CanvasSizing.h"
#include "core/display/PointSize.h"

#include <optional>
#include <string>

namespace ov {

/// The display size choices: their names, the sample line and what each looks like.
namespace ScaleWording {

std::string sample();
std::string name(ScaleOption option);
std::string looksLike(PointSize size);
/// "Same as default" only for an option other than the default whose desktop size equals the
/// given default size; otherwise what the option looks like.
std::string caption(const ScaleOptionPreview& preview, const std::optional<PointSize>& defaultSize);

} // namespace ScaleWording

/// The window-management group of the settings.
namespace WindowsWording {

std::string groupTitle();
std::string returnsWindowsTitle();
std::string needsAccessibility();
std::string showPermissionsTitle();

} // namespace WindowsWording

} // namespace ov
