/*
 * Finds where a JPEG frame can be split for parallel decoding by walking its markers, without
 * decoding anything. `RestartLayout::of` works out which restart segments may begin a band,
 * `findRestartCuts` checks the coded data against that layout and collects those places, and
 * `chooseRestartCuts` picks the ones that balance the work. `jpegHeightOffset` finds the height
 * field, so that a band can be given a height of its own. Anything unexpected in the bytes ends in
 * 0 or false rather than a guess.
 */
#include "camera/capture/JpegRestartCuts.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace ov::camera {

namespace {

/// The marker codes of sequential Huffman-coded frames (baseline and extended), of the other frame
/// kinds (from the first, but for the table definitions sharing their range), of a scan's start,
/// of the restarts and of the image's end.
constexpr std::uint8_t startOfBaselineFrame = 0xC0;
constexpr std::uint8_t startOfExtendedFrame = 0xC1;
constexpr std::uint8_t startOfFrames = 0xC0;
constexpr std::uint8_t lastStartOfFrame = 0xCF;
constexpr std::uint8_t huffmanTables = 0xC4;
constexpr std::uint8_t arithmeticConditioning = 0xCC;
constexpr std::uint8_t extensionsReserved = 0xC8;
constexpr std::uint8_t startOfScan = 0xDA;
constexpr std::uint8_t firstRestart = 0xD0;
constexpr std::uint8_t endOfImageCode = 0xD9;

} // namespace

// `interval` and `mcusPerRow` must be above zero, as both are used as divisors. With 120 MCUs per
// row, 68 rows and an interval of 120 there are 68 segments and a step of 8. With an interval of
// 80 a row begins every 3 segments, the step is lcm(3, 8) = 24, and segment 24 begins row 16.
RestartLayout RestartLayout::of(std::int64_t mcusPerRow, std::int64_t mcuRows, std::int64_t interval) noexcept {
    RestartLayout layout;
    layout.mcusPerRow = mcusPerRow;
    layout.mcuRows = mcuRows;
    layout.interval = interval;
    layout.segments = (mcusPerRow * mcuRows + interval - 1) / interval;
    // A segment begins a row every `rowStep` segments; of those, every eighth follows RST7.
    const std::int64_t rowStep = mcusPerRow / std::gcd(interval, mcusPerRow);
    layout.step = std::lcm(rowStep, std::int64_t{restartNumbers});
    return layout;
}

// Walks the header segments from just behind the two-byte start-of-image marker. `entropyStart`
// must lie within the frame, since it is the bound that guards the reads.
std::size_t jpegHeightOffset(std::span<const std::uint8_t> frame, std::size_t entropyStart) {
    std::size_t at = 2;
    std::size_t height = 0;
    while (at + 4 <= entropyStart) {
        if (frame[at] != 0xFF) {
            return 0;
        }
        const std::uint8_t code = frame[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over one and look again.
        if (code == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(frame[at + 2]) << 8 | frame[at + 3];
        if (code == startOfBaselineFrame || code == startOfExtendedFrame) {
            // A second frame header is refused, as is one shorter than 8 bytes: length (2),
            // precision (1), height (2), width (2) and component count (1).
            if (height != 0 || length < 8) {
                return 0;
            }
            // The height follows the marker (2 bytes), the length (2) and the precision (1): a
            // segment at offset 158 keeps it at 163.
            height = at + 5;
        } else if (code >= startOfFrames && code <= lastStartOfFrame && code != huffmanTables &&
                   code != extensionsReserved && code != arithmeticConditioning) {
            return 0;
        }
        if (code == startOfScan) {
            // The scan header must end exactly where the coded data begins, which also rules out a
            // different scan. Without a frame header before it, `height` is still 0.
            return at + 2 + length == entropyStart ? height : 0;
        }
        at += 2 + length;
    }
    return 0;
}

bool findRestartCuts(std::span<const std::uint8_t> frame, std::size_t entropyStart, const RestartLayout& layout,
                     std::vector<RestartCut>& cuts, std::size_t& entropyEnd) {
    cuts.clear();
    const std::uint8_t* const bytes = frame.data();
    const std::size_t size = frame.size();
    std::int64_t markers = 0;
    std::size_t at = entropyStart;
    for (;;) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes + at, 0xFF, size - at));
        if (!found) {
            return false;
        }
        const auto marker = static_cast<std::size_t>(found - bytes);
        std::size_t code = marker + 1;
        // Fill bytes may stand before the code here too; `marker` stays at the first 0xFF, so a
        // cut or the end excludes the whole run.
        while (code < size && bytes[code] == 0xFF) {
            ++code;
        }
        if (code >= size) {
            return false;
        }
        const std::uint8_t value = bytes[code];
        at = code + 1;
        if (value == 0) {
            continue; // a stuffed 0xFF of the coded data
        }
        if (value < firstRestart || value >= firstRestart + restartNumbers) {
            // Markers stand between segments, so 68 segments need exactly 67 of them before the
            // image's end.
            if (value != endOfImageCode || markers != layout.segments - 1) {
                return false;
            }
            entropyEnd = marker;
            return true;
        }
        if (value != firstRestart + markers % restartNumbers) {
            return false;
        }
        ++markers;
        // Counted after the increment: the eighth marker is RST7 and begins segment 8, the first
        // possible cut with a step of 8. A full list takes no more cuts, so nothing allocates, but
        // the remaining markers are still checked.
        if (markers % layout.step == 0 && cuts.size() < cuts.capacity()) {
            cuts.push_back({markers, marker, at});
        }
    }
}

int chooseRestartCuts(const std::vector<RestartCut>& cuts, int bands, std::size_t entropyStart, std::size_t entropyEnd,
                      const RestartLayout& layout, std::array<const RestartCut*, mostJpegBands>& chosen) {
    // A cut's share adds its fraction of the coded bytes to its fraction of the rows, so it runs
    // from 0 to 2 and band n of N ideally begins at 2n/N. The chosen pointers refer into `cuts`
    // and hold only while that list is unchanged.
    const double codedBytes = static_cast<double>(std::max<std::size_t>(1, entropyEnd - entropyStart));
    const auto share = [&](const RestartCut& cut) {
        return static_cast<double>(cut.markerAt - entropyStart) / codedBytes +
               static_cast<double>(layout.rowOf(cut.segment)) / static_cast<double>(layout.mcuRows);
    };
    chosen = {};
    int made = 1;
    std::size_t next = 0;
    for (int band = 1; band < std::min(bands, mostJpegBands) && next < cuts.size(); ++band) {
        const double wanted = 2.0 * band / bands;
        std::size_t pick = next;
        while (pick + 1 < cuts.size() && share(cuts[pick]) < wanted) {
            ++pick;
        }
        // Takes the nearer of the two cuts around the wanted share, but never one before `next`,
        // so no cut is used twice. With 68 rows, evenly spread bytes, cuts every 8 rows and 4
        // bands, the wanted 0.5 is row 17; row 16 (0.47) beats row 24 (0.71).
        if (pick > next && wanted - share(cuts[pick - 1]) < share(cuts[pick]) - wanted) {
            --pick;
        }
        chosen[static_cast<std::size_t>(made++)] = &cuts[pick];
        next = pick + 1;
    }
    return made;
}

} // namespace ov::camera
