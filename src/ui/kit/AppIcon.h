#pragma once

#include <QIcon>

#include <vector>

namespace ov::ui::AppIcon {

/// The sizes of the desktop's icon theme the program's icon is rendered at, in pixels.
const std::vector<int>& themeSizes();

/// The program's icon at every theme size, rendered from its drawing on first use; a null icon
/// when the drawing cannot be read.
QIcon icon();

/// Makes the program's icon the one every window shows the window manager, and the one the
/// windows that show the program's icon (the quit question) take. Main thread only.
void install();

} // namespace ov::ui::AppIcon
