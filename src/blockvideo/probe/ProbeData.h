#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::blockvideo {

/// BC7 blocks of a small raster with the pixels they decode to, blue, green, red, alpha, row by row.
/// File: "BC7V", version 1, blocks across, blocks down, 2 reserved bytes (u16 little-endian each),
/// then the blocks and the pixels; nothing more, nothing less.
struct ProbeVectors {
    std::int64_t blocksAcross = 0;
    std::int64_t blocksDown = 0;
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> expected;

    static std::optional<ProbeVectors> read(std::span<const std::uint8_t> file);
    friend bool operator==(const ProbeVectors&, const ProbeVectors&) = default;
};

/// Whole 64-pixel BC7 tiles used only as timing material. File: "BC7C", version 1 (u16), 2 reserved
/// bytes, the tile count (u32), then 4,096 bytes a tile.
struct BlockCorpus {
    std::vector<std::uint8_t> tiles;

    static std::optional<BlockCorpus> read(std::span<const std::uint8_t> file);
    std::int64_t tileCount() const noexcept { return static_cast<std::int64_t>(tiles.size() / 4096); }
    friend bool operator==(const BlockCorpus&, const BlockCorpus&) = default;
};

/// Both files. The program carries them inside itself (compiled in from the module's resources),
/// so any copy of it, wherever it was put, finds them; they are read anew at every load.
struct ProbeData {
    ProbeVectors vectors;
    BlockCorpus corpus;

    /// The program's own files, read as `read` reads them.
    static std::optional<ProbeData> load();
    /// None when either file is refused.
    static std::optional<ProbeData> read(std::span<const std::uint8_t> vectorsFile,
                                         std::span<const std::uint8_t> corpusFile);
};

} // namespace ov::blockvideo
