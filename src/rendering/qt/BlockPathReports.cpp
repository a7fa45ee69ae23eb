/*
 * Words each failure of the GPU block path as one log line and logs that line the first time it
 * appears.
 */
#include "rendering/qt/BlockPathReports.h"

#include <fmt/format.h>

namespace ov::rendering {

std::string BlockPathFailure::message() const {
    switch (cause) {
    case Cause::noBlockTextures:
        return fmt::format("Block-video tiles are drawn by the processor: the OpenGL context offers no BPTC textures ({})",
                           reason);
    case Cause::programRefused:
        return fmt::format("Block-video tiles are drawn by the processor: the OpenGL tile program failed: {}", reason);
    case Cause::textureRefused:
        return fmt::format("Block-video texture refused by OpenGL ({}): the update fails as a GPU fault", reason);
    case Cause::uploadRefused:
        return fmt::format("Block-video tile upload refused by OpenGL ({}): the update fails as a GPU fault", reason);
    }
    // Reached only with a value outside the enumeration.
    return reason;
}

void BlockPathReports::report(const BlockPathFailure& failure) {
    std::string line = failure.message();
    // The finished line is the key, so a reason that differs in one character is logged again.
    // Looking up and inserting are one step under the lock, so of several threads with the same
    // line exactly one logs it, after the lock is released.
    const bool first = reported_.withLock([&](std::set<std::string>& reported) { return reported.insert(line).second; });
    if (!first) {
        return;
    }
    if (failure.cause == BlockPathFailure::Cause::noBlockTextures) {
        // A machine fact, not a fault: the processor's path is the one such a machine has.
        log_.info(LogCategory::compressedVideo, std::move(line));
    } else {
        log_.error(LogCategory::compressedVideo, std::move(line));
    }
}

} // namespace ov::rendering
