#pragma once

namespace ov::app {

/// The process entry of the display: makes the application object, reads the manifest, builds the
/// composition root, turns SIGTERM and SIGINT into a quit without asking, and runs Qt's event loop
/// until the quit has said goodbye to every computer.
///
/// Returns the process's exit code: 0 after an orderly quit and after "--help" or "--version", 2 for
/// an unknown option, 1 when the program cannot start ("Orvane cannot start: ..." in one sentence:
/// the manifest lacks a fact, the state folder is not writable, there is no display or no Qt
/// platform that loads, the fixed listening port is taken) or the display role cannot be built.
/// Closing the window never quits. Qt's own options still apply.
int runDisplayApplication(int argc, char** argv);

} // namespace ov::app
