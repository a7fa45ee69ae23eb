#pragma once

#include "computer/core/files/FileTransferBudget.h"
#include "core/time/MonotonicInstant.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Decides when file content may move over one display's link, which also carries its picture,
/// and how fast. It meters content through a token bucket filled at an allowance below the
/// budget's ceiling, grows the allowance while the picture stays calm, halves it and pauses when
/// the picture strains or the wire delay grows, and stops all content while a hold is present.
/// Prioritized content skips the bucket and the pauses, never the holds. A plain value: the
/// caller feeds it beats, wire-delay reports and the current instant, and performs what it says.
class FileTransferGovernor {
public:
    enum class Hold : std::uint8_t { speedTest, smoothnessCheck, noAcceptedPicture, displayAsleep };

    /// The reasons that stop all content, as a set of bits; the caller adds and removes them.
    class Holds {
    public:
        void insert(Hold hold) noexcept { bits_ |= bit(hold); }
        void erase(Hold hold) noexcept { bits_ &= static_cast<std::uint8_t>(~bit(hold)); }
        bool contains(Hold hold) const noexcept { return (bits_ & bit(hold)) != 0; }
        bool empty() const noexcept { return bits_ == 0; }

    private:
        static constexpr std::uint8_t bit(Hold hold) noexcept {
            return static_cast<std::uint8_t>(1U << static_cast<unsigned>(hold));
        }
        std::uint8_t bits_ = 0;
    };

    explicit FileTransferGovernor(const FileTransferBudget& budget) noexcept;

    const FileTransferBudget& budget() const noexcept { return budget_; }
    Holds& holds() noexcept { return holds_; }
    const Holds& holds() const noexcept { return holds_; }
    BitRate allowance() const noexcept { return allowance_; }
    BitRate ceiling() const noexcept { return budget_.ceiling(rawFrames_); }
    double tokens() const noexcept { return tokens_; }

    /// A new budget can lower the allowance at once, never raise it.
    void update(const FileTransferBudget& budget) noexcept;
    bool allowsContent(MonotonicInstant now, bool prioritized) const noexcept;
    /// Nothing: not now. Zero: send now, charged. Otherwise: wait this long and ask again.
    std::optional<TimeSpan> take(std::int64_t bytes, MonotonicInstant now, bool prioritized) noexcept;
    /// Content had to wait for tokens in this window or the last.
    bool holdsBackContent() const noexcept { return waitedInWindow_ || waitedInPreviousWindow_; }
    /// Reads of a download that may be outstanding, 1 to 8.
    std::int64_t readsInFlight() const noexcept;
    /// Ends a window with the picture stream's figures of that beat.
    std::optional<FileTransferPressure> beatClosed(const FileBeatFigures& figures, MonotonicInstant now) noexcept;
    /// A new 95th percentile of the picture stream's wire delay.
    std::optional<FileTransferPressure> wireReported(TimeSpan percentile95) noexcept;

private:
    void backOff() noexcept;

    BitRate allowance_;
    FileTransferBudget budget_;
    Holds holds_;
    std::int64_t pausedWindows_ = 0;
    std::optional<MonotonicInstant> pausedUntil_;
    bool movedInWindow_ = false;
    bool movedInPreviousWindow_ = false;
    bool movedSinceReport_ = false;
    bool waitedInWindow_ = false;
    bool waitedInPreviousWindow_ = false;
    bool pressuredPreviousWindow_ = false;
    bool backedOffInWindow_ = false;
    std::optional<FileBeatFigures> baseline_;
    std::optional<TimeSpan> wireBaseline_;
    double tokens_ = 0;
    std::optional<MonotonicInstant> refilledAt_;
    std::int64_t rawFrames_ = 0;
};

} // namespace ov
