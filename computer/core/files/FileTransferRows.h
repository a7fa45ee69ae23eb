#pragma once

#include "computer/core/files/FileTransferKey.h"
#include "computer/core/files/FileTransferOutcome.h"
#include "computer/core/files/FileTransferRate.h"
#include "computer/core/files/FileTransferSample.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

/// One row of the transfer list.
struct FileTransferRow {
    /// Where the transfer stands; a failure carries its reason.
    class State {
    public:
        enum class Kind { moving, queued, paused, waitingForDisplay, failed };

        static constexpr State moving() noexcept { return State(Kind::moving); }
        static constexpr State queued() noexcept { return State(Kind::queued); }
        static constexpr State paused() noexcept { return State(Kind::paused); }
        static constexpr State waitingForDisplay() noexcept { return State(Kind::waitingForDisplay); }
        static constexpr State failed(FileTransferFailure failure) noexcept { return State(Kind::failed, failure); }

        constexpr Kind kind() const noexcept { return kind_; }
        constexpr std::optional<FileTransferFailure> failure() const noexcept {
            return kind_ == Kind::failed ? std::optional(failure_) : std::nullopt;
        }

        friend constexpr bool operator==(const State&, const State&) = default;

    private:
        constexpr explicit State(Kind kind, FileTransferFailure failure = FileTransferFailure::other) noexcept
            : kind_(kind), failure_(failure) {}

        Kind kind_;
        FileTransferFailure failure_;
    };

    FileTransferKey id;
    std::string displayName;
    FileTransferDirection direction = FileTransferDirection::download;
    std::string name;
    bool isFolder = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::optional<std::uint64_t> speed; ///< bytes per second, only while moving and measurable
    State state = State::queued();
    bool isCancellable = false;
    bool isPrioritized = false;
    bool isSlowedForPicture = false; ///< only while moving

    friend bool operator==(const FileTransferRow&, const FileTransferRow&) = default;
};

/// Turns each update's transfer samples into the rows of the transfer list: keeps a failed row
/// until the person clears it, orders the rows by state and then by creation, measures speeds,
/// and opens the list by itself once for each upload running 2 s, unless the person closed the
/// list while transfers were still running.
class FileTransferRows {
public:
    static constexpr TimeSpan openingAge = TimeSpan::seconds(2);

    FileTransferRows() = default;

    /// Moving and paused rows first, then queued and waiting ones, failed ones last; each group in
    /// creation order.
    std::vector<FileTransferRow> rows() const;
    std::optional<FileTransferRow> row(const FileTransferKey& key) const;
    /// Takes in one update; true when the list should open now.
    bool fold(const std::vector<FileTransferSample>& samples,
              const std::unordered_map<InstallationID, std::string>& names, MonotonicInstant at);
    /// Only a failed row can be cleared.
    void clear(const FileTransferKey& key);
    void setPrioritized(bool on, const FileTransferKey& key);
    void closedByPerson();
    /// Gives up the rows waiting for the matching displays; the displays given up.
    std::unordered_set<InstallationID> endWaiting(const std::function<bool(const InstallationID&)>& matches);

    /// None for a finished or cancelled transfer, whose row goes away.
    static std::optional<FileTransferRow::State> state(const FileTransferSample& sample) noexcept;

    bool isClosedByPerson() const noexcept { return isClosedByPerson_; }

private:
    struct Entry {
        FileTransferRow row;
        FileTransferRate rate;
        std::int64_t order = 0;
        bool hasEnded = false;
        bool hasOpened = false;
    };

    void foldOne(const FileTransferSample& sample, const std::string& displayName, MonotonicInstant at);
    void forgetClosingWhenEmpty() noexcept;

    std::unordered_map<FileTransferKey, Entry> entries_;
    std::int64_t started_ = 0;
    bool isClosedByPerson_ = false;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferRow::State> {
    std::size_t operator()(const ov::FileTransferRow::State& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.kind()), static_cast<int>(s.failure().value_or(ov::FileTransferFailure::other)));
    }
};
template <>
struct std::hash<ov::FileTransferRow> {
    std::size_t operator()(const ov::FileTransferRow& r) const noexcept {
        std::size_t seed = ov::hashValues(r.id, r.displayName, static_cast<int>(r.direction), r.name, r.isFolder, r.done);
        ov::hashCombine(seed, ov::hashValues(r.total, r.speed, r.state, r.isCancellable, r.isPrioritized,
                                             r.isSlowedForPicture));
        return seed;
    }
};
