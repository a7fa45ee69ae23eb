/*
 * Declares the facts and policy behind encoder restrictions, and the ladder that trades raster
 * size for encoding speed. The ladder keeps a rung for load and a separate one for encoder
 * failures, both tied to one budget. Callers feed it closed windows through `observe`, read a rung
 * for the current level and desktop, and pass it to `raster`. A step made by `observe` also waits
 * in `takeChange` until it is collected or dropped by a reset or `settle`.
 */
#pragma once

#include "computer/core/stream/ComputerStatistics.h"
#include "core/desktop/CanvasSizing.h"
#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "core/format/PeerCapabilities.h"
#include "core/quality/CompressedLevelTable.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityLevel.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/SettingValueTypes.h"
#include "core/stream/StreamProfile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace ov {

struct EncoderAvailabilityFacts {
    std::optional<QualityRestriction> lossless;
    // Empty while the display's abilities are unknown, which restricts nothing on the display's
    // behalf.
    std::optional<PeerCapabilities> capabilities;
    bool hevcFailedInSession = false;
    bool h264FailedInSession = false;
    bool computerCannotEncodeHEVC = false;
    bool disablesBC7 = false;
    bool computerCannotRunBC7 = false;
    friend bool operator==(const EncoderAvailabilityFacts&, const EncoderAvailabilityFacts&) = default;
};

/// Why each encoder preference cannot be honoured on this display and computer.
struct EncoderAvailabilityPolicy {
    EncoderAvailabilityPolicy() = delete;
    /// Only the restricted preferences are keys; `automatic` never is.
    static std::map<EncoderPreference, EncoderRestriction> restrictions(const EncoderAvailabilityFacts& facts);
};

/// Adapts the encoded raster to the encoder's load: one rung smaller when encoding takes most of the frame
/// interval, one rung larger after a long roomy stretch, and held down by encoder failures and limits.
/// Rung 0 is the full raster; rungs 1 to 3 give 3/4, 5/8 and 1/2 of its sides.
class EncoderRasterLadder {
public:
    // The direction refers to raster size: `down` raises the rung number.
    enum class Step { down, up };
    // The evidence for one step, copied from the window that caused it.
    struct Change {
        Step step = Step::down;
        TimeSpan encodeMedian;
        std::int64_t encodesInFlight = 0;
        TimeSpan frameInterval;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // Load is the median encode time per overlapping encode, as a share of the frame interval.
    static constexpr double overloadedShare = 0.9;
    static constexpr double roomyShare = 0.4;
    static constexpr double collapsedShare = 2.0;
    static constexpr double busyWindowShare = 0.5;
    // Shrinking takes 2 overloaded windows but growing takes 12 roomy ones, so the raster does not
    // swing back and forth.
    static constexpr std::int64_t overloadedWindows = 2;
    static constexpr std::int64_t roomyWindows = 12;

    static PixelSize raster(PixelSize full, std::int64_t rung, PixelSize floor) noexcept;

    // The raw rung, whatever budget it was reached under; the overload below checks the budget.
    std::int64_t rung() const noexcept { return rung_; }
    std::int64_t encoderRung() const noexcept { return encoderRung_; }
    std::int64_t highestAllowedRung() const noexcept { return highestAllowedRung_; }
    std::optional<CompressedCodec> limitedBy() const noexcept { return limitedBy_; }
    std::int64_t overloadedInARow() const noexcept { return overloadedInARow_; }
    std::int64_t roomyInARow() const noexcept { return roomyInARow_; }

    std::int64_t rung(QualityLevel level, const VirtualDisplayMode& desktop, bool keepsMotionSmooth) const noexcept;
    std::optional<Step> observe(const ComputerStatistics& statistics, const StreamProfile& streaming,
                                const VirtualDisplayMode& desktop, bool held) noexcept;
    // Restarts both runs, so windows from before a hold cannot count towards a later step.
    void hold() noexcept { overloadedInARow_ = roomyInARow_ = 0; }
    void limit(std::int64_t rung, QualityLevel level, const VirtualDisplayMode& desktop, CompressedCodec codec) noexcept;
    bool encoderFailed(const StreamProfile& streaming, const VirtualDisplayMode& desktop, CompressedCodec preferring,
                       bool keepsMotionSmooth) noexcept;
    void follow(CompressedCodec codec) noexcept;
    void settle() noexcept;
    // Hands over the latest step once. A second step before the call overwrites the first.
    std::optional<Change> takeChange() noexcept { return std::exchange(unlogged_, std::nullopt); }

    friend bool operator==(const EncoderRasterLadder&, const EncoderRasterLadder&) = default;

private:
    struct Budget {
        std::optional<CompressedRasterRule> raster;
        VirtualDisplayMode desktop;
        friend bool operator==(const Budget&, const Budget&) = default;
    };
    static Budget budgetOf(QualityLevel level, const VirtualDisplayMode& desktop) noexcept;
    void adopt(QualityLevel level, const VirtualDisplayMode& desktop) noexcept;
    Step stepDown(const Change& evidence) noexcept;
    Step stepUp(const Change& evidence) noexcept;

    // The rungs keep the order `encoderRung_` <= `highestAllowedRung_` <= `rung_`, so a step up
    // for load can never undo a failure limit.
    std::int64_t rung_ = 0;
    std::int64_t encoderRung_ = 0;
    std::optional<Budget> budget_;
    // The smallest rung number, and so the largest raster, that a step up may reach.
    std::int64_t highestAllowedRung_ = 0;
    std::optional<CompressedCodec> limitedBy_;
    std::int64_t overloadedInARow_ = 0;
    std::int64_t roomyInARow_ = 0;
    bool lastStepWasUp_ = false;
    std::optional<Change> unlogged_;
};

} // namespace ov
