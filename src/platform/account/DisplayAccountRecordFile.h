#pragma once

#include "core/account/DisplayAccountRecord.h"
#include "core/account/DisplayAccountStatus.h"

#include <filesystem>

namespace ov {

/// Reads the set-up's record file without following a symbolic link. A file that exists but is
/// not root's, may be written by others, is not a regular file, is longer than 64 KiB or does not
/// decode reads as a problem, never as "no record".
DisplayAccountRecordReading readDisplayAccountRecord(const std::filesystem::path& path);

/// Whether this process runs inside the Display account that the record describes.
DisplayAccountEnvironment displayAccountEnvironment(const DisplayAccountRecordReading& reading);

} // namespace ov
