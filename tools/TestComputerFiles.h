#pragma once

#include "transport/computer/TestComputer.h"

#include <optional>
#include <string>
#include <vector>

namespace ov::testcomputer {

/// What the test computer does on its files connection once it was let in, in this order: list
/// folders, read files to local paths, upload local files, then wait for a change note. Paths on
/// the display are names below the home root joined with "/" ("" is the root).
struct FilesScript {
    std::vector<std::string> lists;
    /// Display path, local path.
    std::vector<std::pair<std::string, std::string>> reads;
    /// Above 1: each file of `reads` (at most one read's length) is read this many times over,
    /// `readsAtOnce` reads waiting at a time, as a computer that reads several files does; its
    /// name is looked for again while it is not a file.
    int readTimes = 1;
    /// How many reads wait at a time (8 by default, as a computer that reads several files does).
    int readsAtOnce = 8;
    /// Local path, display path.
    std::vector<std::pair<std::string, std::string>> uploads;
    /// After the reads: for this many seconds, read `refusedPath` (a file that is not there, its
    /// names any bytes) as fast as the display answers, `readsAtOnce` waiting at a time, as a
    /// computer that floods the display with refused requests does; 0: not.
    int refusedReadSeconds = 0;
    std::string refusedPath = "not there";
    /// Seconds to wait for a change note; 0: none.
    int waitChangeSeconds = 0;
    /// With a wait: the folder a note must name (or everything); none: any note.
    std::optional<std::string> changeFolder;
    /// With a wait: how many such notes, one after another, each within the wait; meanwhile every
    /// access state the display sends again is printed, so a person (or a test) sees when its
    /// roots come again.
    int changeCount = 1;

    bool isEmpty() const {
        return lists.empty() && reads.empty() && uploads.empty() && waitChangeSeconds == 0 && refusedReadSeconds == 0;
    }
};

/// Waits for the display's answer to the ask (past "awaiting approval") and prints it; then, when
/// allowed, runs the script and prints each outcome. Returns 0 when every step worked, 2 when the
/// display did not allow access, 1 when a step failed.
int runFilesScript(computer::TestComputerConnection& files, const FilesScript& script);

} // namespace ov::testcomputer
