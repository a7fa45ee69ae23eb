#pragma once

#include "presentation/settings/DiagnosticsExportDialogs.h"

#include <functional>

class QWidget;

namespace ov::ui {

/// The diagnostics export's dialogs on this toolkit: a save dialog for the archive (a zip file named
/// "<app> Diagnostics" by default) and the desktop's standard warning that the file could not be
/// saved in its folder when writing it failed; and the warning that no file manager showed the log
/// files, with the path of their folder. Each opens over the window `over` gives at the time (none:
/// free-standing). Main thread only.
namespace DiagnosticsExportWindows {
presentation::DiagnosticsExportDialogs make(std::function<QWidget*()> over);
} // namespace DiagnosticsExportWindows

} // namespace ov::ui
