#pragma once

#include "computer/core/stream/FrameTally.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace ov {

/// Tuning of file transfers that share a display's link with its picture. The picture comes
/// first; file content uses what is left over.
struct FileTransferLimits {
    static constexpr BitRate floor = BitRate(8'000'000);
    static constexpr BitRate start = BitRate(32'000'000);
    static constexpr BitRate growthStep = BitRate(8'000'000);
    static constexpr BitRate besideRaw = BitRate(2'000'000'000);
    static constexpr double linkShare = 0.7;
    static constexpr BitRate unmeasuredNetwork = BitRate(100'000'000);
    static constexpr BitRate unmeasuredThunderbolt = BitRate(2'000'000'000);
    static constexpr TimeSpan pressureStreakPause = TimeSpan::seconds(10L);
    static constexpr TimeSpan bucketDepth = TimeSpan::milliseconds(100L);
    static constexpr TimeSpan bucketDepthBesideRaw = TimeSpan::milliseconds(10L);
    static constexpr TimeSpan readWindow = TimeSpan::milliseconds(50L);
    static constexpr std::int64_t readLength = 1'048'576;
    static constexpr std::int64_t uploadChunk = 262'144;
    static constexpr std::int64_t maximumReadsInFlight = 8;
    static constexpr std::int64_t maximumOpenMetadata = 4;
    static constexpr double waitedShareMargin = 0.05;
    static constexpr double wireDelayFactor = 1.5;
    static constexpr TimeSpan wireDelayMargin = TimeSpan::milliseconds(2L);
    static constexpr TimeSpan replyPatience = TimeSpan::seconds(10L);
};

/// The kinds of strain the picture stream can show while file content moves.
enum class FileTransferPressure { framesLost, linkBusySkips, framesWaited, wireDelay };

template <>
struct EnumTokens<FileTransferPressure> {
    static constexpr std::array<std::string_view, 4> tokens{"framesLost", "linkBusySkips", "framesWaited", "wireDelay"};
};

/// The picture stream's figures over one beat.
struct FileBeatFigures {
    std::int64_t framesAdmitted = 0;
    std::int64_t framesWaited = 0;
    std::int64_t lostWaitingForLink = 0;
    std::int64_t linkBusySkips = 0;

    static FileBeatFigures from(const FrameTally& tally) noexcept;

    /// The strain these figures show against those of a calm beat. Frames lost to the link count
    /// even without a calm beat to compare with.
    std::optional<FileTransferPressure> pressure(const std::optional<FileBeatFigures>& baseline) const noexcept;

    friend constexpr bool operator==(const FileBeatFigures&, const FileBeatFigures&) = default;
};

/// One display's link and picture, and the most file content may use beside that picture.
struct FileTransferBudget {
    /// A compressed stream at its average rate, or an uncompressed one by the bits of one frame.
    struct Picture {
        bool raw = false;
        BitRate compressedRate;
        std::int64_t frameBits = 0;

        static constexpr Picture compressed(BitRate rate) noexcept { return {false, rate, 0}; }
        static constexpr Picture uncompressed(std::int64_t frameBits) noexcept { return {true, BitRate::zero, frameBits}; }

        friend constexpr bool operator==(const Picture&, const Picture&) = default;
    };

    LinkKind link = LinkKind::unknown;
    std::optional<BitRate> measuredRate;
    Picture picture;

    bool isRaw() const noexcept { return picture.raw; }
    /// Seven tenths of the link less the picture, at least the floor; beside an uncompressed
    /// picture at most 2 Gbit/s. `rawFrames` are the uncompressed frames of the last beat.
    BitRate ceiling(std::int64_t rawFrames) const noexcept;
    static Picture pictureOf(const StreamProfile& profile) noexcept;

    friend bool operator==(const FileTransferBudget&, const FileTransferBudget&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FileBeatFigures> {
    std::size_t operator()(const ov::FileBeatFigures& f) const noexcept {
        return ov::hashValues(f.framesAdmitted, f.framesWaited, f.lostWaitingForLink, f.linkBusySkips);
    }
};
template <>
struct std::hash<ov::FileTransferBudget> {
    std::size_t operator()(const ov::FileTransferBudget& b) const noexcept {
        return ov::hashValues(static_cast<int>(b.link), b.measuredRate.value_or(ov::BitRate(-1)), b.picture.raw,
                              b.picture.compressedRate, b.picture.frameBits);
    }
};
