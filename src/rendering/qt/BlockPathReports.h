#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class QOpenGLContext;

namespace ov::rendering {

/// Why a surface's block-video tiles are not drawn from BPTC textures of its OpenGL context.
struct BlockPathFailure {
    enum class Cause {
        /// The context takes no BPTC blocks: the processor draws the surface's tiles.
        noBlockTextures,
        /// A tile program did not compile or link: the processor draws the surface's tiles.
        programRefused,
        /// OpenGL refused the texture of a stream's raster: the update fails as a GPU fault.
        textureRefused,
        /// OpenGL refused the blocks of an update: the update fails as a GPU fault.
        uploadRefused,
    };
    Cause cause = Cause::noBlockTextures;
    /// The renderer's or the driver's own words: what it lacks, its compiler log, its error.
    std::string reason;

    /// The log line: the cause, the reason and the path the surface takes instead.
    std::string message() const;
    friend bool operator==(const BlockPathFailure&, const BlockPathFailure&) = default;
};

/// Says why the GPU block path failed, once per cause and reason for the whole program: every
/// surface, each new context of a surface and every update that meets the same failure share one
/// line, however often they meet it. One instance serves all of the program's surfaces.
///
/// Borrows the log: the program's log outlives every surface. Any thread may report.
class BlockPathReports {
public:
    explicit BlockPathReports(LogSink& log) : log_(log) {}

    void report(const BlockPathFailure& failure);

private:
    LogSink& log_;
    LockedValue<std::set<std::string>> reported_{{}};
};

/// What a surface's GPU block path is made of, and where it says why it failed. The standard parts
/// unless a test puts a failing one in.
struct BlockPathOptions {
    /// Shared: a picture widget lives as long as its window, which may outlast the view that made
    /// it. None: failures are not said.
    std::shared_ptr<BlockPathReports> reports;
    /// Empty: `BlockTileRenderer::offersBlockTextures`.
    std::function<bool(QOpenGLContext&)> offersBlockTextures;
    const char* tileFragment = nullptr;     // null: the standard tile program's
    const char* outlineFragment = nullptr;  // null: the standard outline program's
};

} // namespace ov::rendering
