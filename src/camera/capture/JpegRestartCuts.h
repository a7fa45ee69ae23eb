#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::camera {

/// Where a camera's JPEG frame may be cut into bands that separate decompressors decode side by
/// side: after restart markers that begin a row of MCUs. Pure byte reading of a frame whose header
/// was read; nothing is decoded here and nothing allocates once the caller's list of cuts has its
/// room.

/// Restart markers count modulo 8: a band's decompressor expects its first marker to be RST0, so a
/// band begins after every eighth marker only.
inline constexpr int restartNumbers = 8;
/// At most this many bands of one frame.
inline constexpr int mostJpegBands = 4;

/// The frame's rows of MCUs and its restart segments, from its header.
struct RestartLayout {
    std::int64_t mcusPerRow = 0;
    std::int64_t mcuRows = 0;
    /// MCUs per restart segment.
    std::int64_t interval = 0;
    std::int64_t segments = 0;
    /// Segments between two markers a band may begin after (they begin a row and follow RST7).
    std::int64_t step = 0;

    static RestartLayout of(std::int64_t mcusPerRow, std::int64_t mcuRows, std::int64_t interval) noexcept;
    /// How many places a band may begin at, the frame's start included.
    std::int64_t groups() const noexcept { return (segments + step - 1) / step; }
    /// The row of MCUs the segment begins in.
    std::int64_t rowOf(std::int64_t segment) const noexcept { return segment * interval / mcusPerRow; }
};

/// A restart marker a band may begin after: the segment it begins, where the marker is, where the
/// segment's data begins.
struct RestartCut {
    std::int64_t segment = 0;
    std::size_t markerAt = 0;
    std::size_t after = 0;
};

/// Where the frame's start-of-frame segment keeps the picture's height: the offset of its two
/// bytes, or 0 when the headers up to the scan (which begins its data at `entropyStart`) are not
/// one sequential Huffman-coded frame's.
std::size_t jpegHeightOffset(std::span<const std::uint8_t> frame, std::size_t entropyStart);

/// Reads every marker of the entropy-coded data from `entropyStart`: true when each is the restart
/// marker numbered as it should be, exactly as many as the layout's segments need, and the image's
/// end after them, which `entropyEnd` then gives. The markers a band may begin after go into
/// `cuts`, up to the room it has (the caller keeps room for `layout.groups()`).
bool findRestartCuts(std::span<const std::uint8_t> frame, std::size_t entropyStart, const RestartLayout& layout,
                     std::vector<RestartCut>& cuts, std::size_t& entropyEnd);

/// The cuts that share the frame's coded bytes and its rows about evenly between at most `bands`
/// bands (a band costs about as much for its coded bytes as for its blocks): the first entry is
/// null (the first band begins at the frame's data), each chosen cut after the one before. Gives
/// how many bands the chosen cuts make.
int chooseRestartCuts(const std::vector<RestartCut>& cuts, int bands, std::size_t entropyStart, std::size_t entropyEnd,
                      const RestartLayout& layout, std::array<const RestartCut*, mostJpegBands>& chosen);

} // namespace ov::camera
