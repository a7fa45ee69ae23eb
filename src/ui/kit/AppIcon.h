#pragma once

#include <QIcon>

#include <optional>
#include <string>
#include <vector>

namespace ov::ui::AppIcon {

/// The sizes of the desktop's icon theme the program's icon is rendered at, in pixels.
const std::vector<int>& themeSizes();

/// The program's icon at every theme size, rendered from its drawing on first use; a null icon
/// when the drawing cannot be read.
QIcon icon();

/// The drawing itself (SVG text), as the icon theme's scalable icon holds it; empty when it cannot
/// be read.
std::string drawing();

/// A PNG file of the drawing at `side` by `side` pixels; none when the drawing cannot be read or the
/// picture cannot be written. Safe on any thread: it draws into an image of its own.
std::optional<std::string> picture(int side);

/// Makes the program's icon the one every window shows the window manager, and the one the
/// windows that show the program's icon (the quit question) take. Main thread only.
void install();

} // namespace ov::ui::AppIcon
