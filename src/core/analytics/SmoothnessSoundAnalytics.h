#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/common/HashCombine.h"
#include "core/format/CodecKind.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundOutputClass.h"
#include "core/stream/SmoothnessValues.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

// What analytics reports about smoothness checks, sound starts, sound that cannot play, changes
// of the sound device and the onboarding choices about sound, microphone and camera.
namespace ov {

enum class SoundUnavailableReason;
enum class SoundDeviceChangeFailure;

/// `framesPerSecond` rounded half away from zero; 0 for anything not finite and above zero, and
/// the largest value when the rounded rate does not fit.
std::int64_t wholeFramesPerSecond(const SmoothnessMeasurement& measurement) noexcept;

struct SmoothnessCheckStart {
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::low;
    CodecKind codec = CodecKind::raw;

    static SmoothnessCheckStart make(const SmoothnessStream& stream) noexcept;
    friend bool operator==(const SmoothnessCheckStart&, const SmoothnessCheckStart&) = default;
};

struct SmoothnessCheckSummary {
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::low;
    CodecKind codec = CodecKind::raw;
    SmoothnessVerdict verdict = SmoothnessVerdict::smooth;
    FrameRateBucket frameRate = FrameRateBucket::under20;
    FrameCountBucket framesDropped = FrameCountBucket::none;
    std::optional<LatencyBucket> latency; ///< the median, when measured
    bool measuredOnDisplay = false;

    static SmoothnessCheckSummary make(const SmoothnessResult& result) noexcept;
    friend bool operator==(const SmoothnessCheckSummary&, const SmoothnessCheckSummary&) = default;
};

/// Seven parameters, eight with a latency (before "measured_on_display").
AnalyticsPackageParameters parametersOf(const SmoothnessCheckSummary& summary);

enum class SmoothnessStopReason {
    stoppedByUser,
    pictureLost,
    streamChanged,
    patternNotShown,
    mirrored,
    nothingMeasured
};
template <> struct EnumTokens<SmoothnessStopReason> {
    static constexpr std::array<std::string_view, 6> tokens{"stoppedByUser",   "pictureLost", "streamChanged",
                                                            "patternNotShown", "mirrored",    "nothingMeasured"};
};

struct SmoothnessCheckStop {
    SmoothnessStopReason reason = SmoothnessStopReason::stoppedByUser;
    WaitBucket after = WaitBucket::underOneSecond;

    static SmoothnessCheckStop make(SmoothnessStopReason reason, TimeSpan ranFor) noexcept {
        return {reason, waitBucket(ranFor)};
    }
    friend bool operator==(const SmoothnessCheckStop&, const SmoothnessCheckStop&) = default;
};

struct SoundStart {
    LinkKind link = LinkKind::unknown;
    SoundOutputClass output = SoundOutputClass::other;
    SoundCoding coding = SoundCoding::opus;
    friend bool operator==(const SoundStart&, const SoundStart&) = default;
};

enum class SoundUnavailableCause { displayNeedsUpdate, displayCannotPlay, deviceNeedsUpdate, failed };
template <> struct EnumTokens<SoundUnavailableCause> {
    static constexpr std::array<std::string_view, 4> tokens{"displayNeedsUpdate", "displayCannotPlay",
                                                            "deviceNeedsUpdate", "failed"};
};
/// A failed install of the sound device is not reported.
std::optional<SoundUnavailableCause> soundUnavailableCause(SoundUnavailableReason reason) noexcept;

enum class SoundDeviceOutcome { done, cancelled, failed };
template <> struct EnumTokens<SoundDeviceOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"done", "cancelled", "failed"};
};
/// A damaged device counts as failed.
SoundDeviceOutcome soundDeviceOutcome(SoundDeviceChangeFailure failure) noexcept;

enum class OnboardingSoundChoice { on, notNow };
template <> struct EnumTokens<OnboardingSoundChoice> {
    static constexpr std::array<std::string_view, 2> tokens{"on", "notNow"};
};

/// Remembers which unavailability causes were already reported for which display, so each is
/// recorded once per display. It only grows; its owner decides how long it lives.
template <class Cause> class UnavailableRecords {
public:
    /// True the first time the pair is seen.
    bool shouldRecord(Cause cause, InstallationID display) { return recorded_.insert(Entry{cause, display}).second; }

    friend bool operator==(const UnavailableRecords&, const UnavailableRecords&) = default;

private:
    struct Entry {
        Cause cause;
        InstallationID display;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct EntryHash {
        std::size_t operator()(const Entry& entry) const noexcept {
            return hashValues(std::hash<std::string_view>{}(toToken(entry.cause)), entry.display);
        }
    };
    std::unordered_set<Entry, EntryHash> recorded_;
};

OV_DECLARE_STORED_ENUM(SmoothnessStopReason);
OV_DECLARE_STORED_ENUM(SoundUnavailableCause);
OV_DECLARE_STORED_ENUM(SoundDeviceOutcome);
OV_DECLARE_STORED_ENUM(OnboardingSoundChoice);

} // namespace ov
