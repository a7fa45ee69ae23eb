#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What analytics reports about the Display account (set-up, stop, log-out, the start of its
// session) and about file sharing (the approval question and answer, a touch device's shared
// folders, transfers and the transfers window). Counts reach analytics only as buckets.
namespace ov {

enum class DisplayAccountChangeFailure;

/// Every failure stays apart; "done" is never made from a failure.
enum class DisplayAccountSetUpOutcome { done, cancelled, notAllowed, failedUndone, failedPartly, accountKept, damaged };
template <> struct EnumTokens<DisplayAccountSetUpOutcome> {
    static constexpr std::array<std::string_view, 7> tokens{"done",         "cancelled",   "notAllowed", "failedUndone",
                                                            "failedPartly", "accountKept", "damaged"};
};

/// Only cancelled and account-kept stay apart; every other failure is "failed".
enum class DisplayAccountStopOutcome { done, cancelled, failed, accountKept };
template <> struct EnumTokens<DisplayAccountStopOutcome> {
    static constexpr std::array<std::string_view, 4> tokens{"done", "cancelled", "failed", "accountKept"};
};

/// Where the log-out of the Display account was asked for.
enum class DisplayAccountLogOutOrigin { menu, quitConfirmation, settings };
template <> struct EnumTokens<DisplayAccountLogOutOrigin> {
    static constexpr std::array<std::string_view, 3> tokens{"menu", "quitConfirmation", "settings"};
};

enum class ScreenLockState { off, on, unknown };
template <> struct EnumTokens<ScreenLockState> {
    static constexpr std::array<std::string_view, 3> tokens{"off", "on", "unknown"};
};

enum class FilesAskTrigger { switchTurnedOn, askAgain };
template <> struct EnumTokens<FilesAskTrigger> {
    static constexpr std::array<std::string_view, 2> tokens{"switchTurnedOn", "askAgain"};
};

enum class FilesAccessAnswer { approved, denied };
template <> struct EnumTokens<FilesAccessAnswer> {
    static constexpr std::array<std::string_view, 2> tokens{"approved", "denied"};
};

enum class MobileFilesFolderAction { added, removed };
template <> struct EnumTokens<MobileFilesFolderAction> {
    static constexpr std::array<std::string_view, 2> tokens{"added", "removed"};
};

enum class FileTransferDirection { upload, download };
template <> struct EnumTokens<FileTransferDirection> {
    static constexpr std::array<std::string_view, 2> tokens{"upload", "download"};
};

/// Whether the transfers window was opened from the menu or by itself.
enum class TransfersWindowTrigger { menu, automatic };
template <> struct EnumTokens<TransfersWindowTrigger> {
    static constexpr std::array<std::string_view, 2> tokens{"menu", "automatic"};
};

DisplayAccountSetUpOutcome displayAccountSetUpOutcome(DisplayAccountChangeFailure failure) noexcept;
DisplayAccountStopOutcome displayAccountStopOutcome(DisplayAccountChangeFailure failure) noexcept;
/// Unknown when the state could not be read.
ScreenLockState screenLockState(std::optional<bool> isOff) noexcept;

struct DisplayAccountSetUpResult {
    DisplayAccountSetUpOutcome outcome = DisplayAccountSetUpOutcome::done;
    bool repair = false;
    friend bool operator==(const DisplayAccountSetUpResult&, const DisplayAccountSetUpResult&) = default;
};

struct DisplayAccountStart {
    bool byAgent = false; ///< launched by the Display account's launch agent
    ScreenLockState screenLock = ScreenLockState::unknown;
    friend bool operator==(const DisplayAccountStart&, const DisplayAccountStart&) = default;
};

/// The transfers of a files connection, bucketed.
struct FilesTransferSummary {
    FrameCountBucket downloads = FrameCountBucket::none;
    FrameCountBucket uploads = FrameCountBucket::none;
    FrameCountBucket failures = FrameCountBucket::none;
    LinkKind link = LinkKind::unknown;
    /// The share of the windows with waiting content in which the transfers yielded.
    YieldedShareBucket yieldedShare = YieldedShareBucket::none;

    static FilesTransferSummary of(std::int64_t downloads, std::int64_t uploads, std::int64_t failures, LinkKind link,
                                   std::int64_t yieldedWindows, std::int64_t windowsWithContent) noexcept;

    friend bool operator==(const FilesTransferSummary&, const FilesTransferSummary&) = default;
};

OV_DECLARE_STORED_ENUM(DisplayAccountSetUpOutcome);
OV_DECLARE_STORED_ENUM(DisplayAccountStopOutcome);
OV_DECLARE_STORED_ENUM(DisplayAccountLogOutOrigin);
OV_DECLARE_STORED_ENUM(ScreenLockState);
OV_DECLARE_STORED_ENUM(FilesAskTrigger);
OV_DECLARE_STORED_ENUM(FilesAccessAnswer);
OV_DECLARE_STORED_ENUM(MobileFilesFolderAction);
OV_DECLARE_STORED_ENUM(FileTransferDirection);
OV_DECLARE_STORED_ENUM(TransfersWindowTrigger);

} // namespace ov

template <> struct std::hash<ov::FilesTransferSummary> {
    std::size_t operator()(const ov::FilesTransferSummary& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.downloads), static_cast<int>(s.uploads), static_cast<int>(s.failures),
                              static_cast<int>(s.link), static_cast<int>(s.yieldedShare));
    }
};
