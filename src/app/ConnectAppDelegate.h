#pragma once

namespace ov::app {

/// The process entry of the display: reads the manifest, hands over to a copy that already runs in
/// this session (before Qt, the log files or the listening port are touched), else makes the
/// application object, builds the composition root, turns SIGTERM and SIGINT into a quit without
/// asking, and runs Qt's event loop until the quit has said goodbye to every computer.
///
/// Returns the process's exit code: 0 after an orderly quit, after handing over to the running copy
/// and after "--help" or "--version", 2 for
/// an unknown option, 1 when the program cannot start ("Orvane cannot start: ..." in one sentence:
/// the manifest lacks a fact, the state folder is not writable, there is no display or no Qt
/// platform that loads, the fixed listening port is taken) or the display role cannot be built.
/// Closing the window never quits. Qt's own options still apply.
int runDisplayApplication(int argc, char** argv);

} // namespace ov::app
