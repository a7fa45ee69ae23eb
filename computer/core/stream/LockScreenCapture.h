#pragma once

#include "computer/core/session/CaptureInterruption.h"
#include "computer/core/stream/PipelineGenerations.h"
#include "core/common/EnumTokens.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

struct LockScreenFacts {
    bool isLocked = false;
    bool hidesDesktop = false;
    bool isEligible = false;
    bool isWithheld = false;
    bool areDisplaysAwake = true;
    bool isSystemAsleep = false;
    friend bool operator==(const LockScreenFacts&, const LockScreenFacts&) = default;
};

struct LockScreenDecision {
    enum class Kind { holdLock, reviewAgain, tellLock, captureSecureScreen, endSecureScreen, announceSecureScreen, none };
    Kind kind = Kind::none;
    TimeSpan span;               ///< holdLock, reviewAgain, captureSecureScreen (its wait)
    bool flag = false;           ///< tellLock: pictures continue; captureSecureScreen, endSecureScreen: tells the lock
    CaptureGeneration generation; ///< announceSecureScreen

    static LockScreenDecision holdLock(TimeSpan span) { return {Kind::holdLock, span, false, {}}; }
    static LockScreenDecision reviewAgain(TimeSpan after) { return {Kind::reviewAgain, after, false, {}}; }
    static LockScreenDecision tellLock(bool picturesContinue) { return {Kind::tellLock, {}, picturesContinue, {}}; }
    static LockScreenDecision captureSecureScreen(bool tellsLock, TimeSpan wait) {
        return {Kind::captureSecureScreen, wait, tellsLock, {}};
    }
    static LockScreenDecision endSecureScreen(bool tellsLock) { return {Kind::endSecureScreen, {}, tellsLock, {}}; }
    static LockScreenDecision announceSecureScreen(CaptureGeneration generation) {
        return {Kind::announceSecureScreen, {}, false, generation};
    }
    static LockScreenDecision none() { return {}; }

    friend bool operator==(const LockScreenDecision&, const LockScreenDecision&) = default;
};

enum class LockScreenAnnouncement { desktop, desktopRetriesLockPicture, lockPicture, replacesLockPicture };
template <>
struct EnumTokens<LockScreenAnnouncement> {
    static constexpr std::array<std::string_view, 4> tokens{"desktop", "desktopRetriesLockPicture", "lockPicture",
                                                            "replacesLockPicture"};
};

/// What the display sees while the computer's screen is locked: the desktop capture while it keeps
/// delivering pictures of the lock screen, otherwise a capture of the secure screen, or no live picture;
/// and when the display is told about the lock.
class LockScreenCapture {
public:
    static constexpr TimeSpan desktopFrameWait = TimeSpan::seconds(std::int64_t{1});
    static constexpr TimeSpan secureScreenFrameWait = TimeSpan::seconds(std::int64_t{2});
    static constexpr TimeSpan screensWakeSettle = TimeSpan::seconds(std::int64_t{3});
    static constexpr TimeSpan screensWakeReview = TimeSpan::seconds(std::int64_t{1});

    struct WatchingDesktopCapture {
        std::int64_t picturesAtLock = 0;
        MonotonicInstant until;
        friend bool operator==(const WatchingDesktopCapture&, const WatchingDesktopCapture&) = default;
    };
    struct StartingSecureScreen {
        std::optional<CaptureGeneration> generation;
        MonotonicInstant until;
        friend bool operator==(const StartingSecureScreen&, const StartingSecureScreen&) = default;
    };
    struct ShowingSecureScreen {
        CaptureGeneration generation;
        friend bool operator==(const ShowingSecureScreen&, const ShowingSecureScreen&) = default;
    };
    struct ShowingDesktopCapture {
        friend bool operator==(const ShowingDesktopCapture&, const ShowingDesktopCapture&) = default;
    };
    struct Tile {
        bool mayRetry = true;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    struct Unlocked {
        friend bool operator==(const Unlocked&, const Unlocked&) = default;
    };
    using Phase = std::variant<Unlocked, WatchingDesktopCapture, StartingSecureScreen, ShowingSecureScreen,
                               ShowingDesktopCapture, Tile>;

    const Phase& phase() const noexcept { return phase_; }
    bool holdsLock() const noexcept { return std::holds_alternative<WatchingDesktopCapture>(phase_); }

    LockScreenDecision review(const LockScreenFacts& facts, std::int64_t picturesCaptured, bool lockIsTold,
                              MonotonicInstant now);
    LockScreenDecision due(std::int64_t picturesCaptured, MonotonicInstant now);
    void displaysSlept() noexcept {
        wereDisplaysAwake_ = false;
        screensWokeAt_.reset();
    }
    void screensWoke(MonotonicInstant now) noexcept { screensWokeAt_ = now; }
    LockScreenDecision secureScreenRequested(std::optional<CaptureGeneration> generation);
    LockScreenDecision captureStarted(CaptureGeneration generation);
    std::optional<LockScreenDecision> captureStopped(CaptureInterruption interruption, CaptureGeneration generation,
                                                     MonotonicInstant now);
    LockScreenDecision displayRemoved();
    LockScreenAnnouncement announcing(CaptureGeneration generation);

    friend bool operator==(const LockScreenCapture&, const LockScreenCapture&) = default;

private:
    LockScreenDecision startSecureScreen(bool tellsLock, MonotonicInstant now);

    Phase phase_;
    bool wereDisplaysAwake_ = true;
    std::optional<MonotonicInstant> screensWokeAt_;
};

enum class CursorMode { drawnOnDisplay, capturedInPicture };
template <>
struct EnumTokens<CursorMode> {
    static constexpr std::array<std::string_view, 2> tokens{"drawnOnDisplay", "capturedInPicture"};
};
enum class CursorImageAvailability { available, unavailable };
template <>
struct EnumTokens<CursorImageAvailability> {
    static constexpr std::array<std::string_view, 2> tokens{"available", "unavailable"};
};

/// The pointer is drawn on the display until no cursor image is available; from then on it is captured
/// into the picture, and nothing returns it to the display.
struct CursorModeSelection {
    CursorMode mode = CursorMode::drawnOnDisplay;

    explicit CursorModeSelection(bool forcesCapturedCursor) noexcept
        : mode(forcesCapturedCursor ? CursorMode::capturedInPicture : CursorMode::drawnOnDisplay) {}

    std::optional<CursorMode> cursorImageAvailabilityChanged(CursorImageAvailability availability) noexcept {
        if (availability != CursorImageAvailability::unavailable || mode != CursorMode::drawnOnDisplay) {
            return std::nullopt;
        }
        mode = CursorMode::capturedInPicture;
        return mode;
    }

    friend bool operator==(const CursorModeSelection&, const CursorModeSelection&) = default;
};

} // namespace ov
