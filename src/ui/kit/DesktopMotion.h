#pragma once

#include <optional>
#include <string>

namespace ov::ui {

/// Whether the desktop asks programs to leave out animation. Linux has no single switch for it;
/// GTK desktops keep it as `gtk-enable-animations` in the user's GTK settings files, which is read
/// here (GTK 4's file wins over GTK 3's). A missing or unreadable file means motion is allowed.
/// The answer is read again at most once a second, so views may ask on every redraw.
namespace DesktopMotion {

bool reducesMotion();

/// Tests fix the answer; none returns to reading the desktop's.
void overrideForTesting(std::optional<bool> reduces);

/// The value of `gtk-enable-animations` in a GTK settings file's text, when it is set there.
std::optional<bool> enablesAnimations(const std::string& settingsText);

} // namespace DesktopMotion

} // namespace ov::ui
