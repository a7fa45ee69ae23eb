#pragma once

namespace ov::app {

/// The process entry of the display: makes the application object, reads the manifest, builds the
/// composition root, turns SIGTERM and SIGINT into a quit without asking, and runs Qt's event loop
/// until the quit has said goodbye to every computer.
///
/// Returns the process's exit code: 0 after an orderly quit, 1 when the manifest lacks a fact
/// ("Orvane cannot start: ...") or the display role cannot be built. Closing the window never
/// quits. Reads no launch arguments of its own (Qt's own options still apply).
int runDisplayApplication(int argc, char** argv);

} // namespace ov::app
