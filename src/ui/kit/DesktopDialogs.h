#pragma once

class QMessageBox;

namespace ov::ui::DesktopDialogs {

/// Dresses a message box as the desktop's own programs show theirs: a title bar with only a close
/// button (a message is neither maximised nor minimised, whatever the window manager would offer
/// a plain dialog) and buttons that carry their words without stock icons. Call it once the box
/// has its buttons and before it shows.
void dress(QMessageBox& box);

} // namespace ov::ui::DesktopDialogs
