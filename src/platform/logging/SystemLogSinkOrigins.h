#pragma once

// The log's shares of what strangers' sources may write, which `SystemLogSink::recordRepeatable`
// charges under its repeat lock: a share of windows per origin, and the address tree that says
// which origin a line is charged to. Only SystemLogSink.cpp includes it.

#include "platform/logging/SystemLogSink.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

/// One share of what origins may write: a limiter of windows, and the keys whose window has left a
/// line out, until it passes (their entries are only counted then).
class SystemLogSink::OriginShare {
public:
    explicit OriginShare(RepeatedLogLimiter::Settings settings) : limiter_(settings) {}

    bool isSpent(const LogRepeatKey& key) const { return spent_.contains(key); }
    /// Counts an entry of a spent key.
    void count(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now) {
        (void)limiter_.admits(key, entry, now);
    }
    /// Whether the share has room for the entry; when not, the key is spent until its window passes.
    bool charge(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now) {
        if (limiter_.admits(key, entry, now)) {
            return true;
        }
        // Beyond the capacity a key is only counted by the shared window, and may still open keys
        // of the other limits, which hold their own bounds.
        if (spent_.size() < limiter_.settings().capacity) {
            spent_.insert(key);
        }
        return false;
    }
    std::optional<MonotonicInstant> nextEnd() const noexcept { return limiter_.nextEnd(); }

    /// Appends the lines that stand for what the windows that passed by `now` left out.
    void appendPassed(MonotonicInstant now, std::vector<LogEntry>& lines) {
        for (auto& summary : limiter_.ended(now)) {
            // Keys beyond the capacity share the one with no kind and no source, whichever is spent.
            if (summary.key.source.empty()) {
                spent_.clear();
            } else {
                spent_.erase(summary.key);
            }
            if (summary.leftOut > 1) {
                lines.push_back(countLine(summary));
            }
            lines.push_back(std::move(summary.latest));
        }
    }

private:
    LogEntry countLine(const RepeatedLogLimiter::Summary& summary) const {
        const auto& settings = limiter_.settings();
        const std::string window = settings.window == TimeSpan::minutes(std::int64_t{1})
                                       ? std::string("minute")
                                       : fmt::format("{:g} s", settings.window.seconds());
        // The origin is a source as a person reads it ("192.0.2.7", "the addresses of fd00::/64").
        const std::string from = summary.key.source.empty() ? std::string("other sources") : summary.key.source;
        const std::string kind =
            summary.key.kind.empty() ? std::string() : fmt::format(" of the kind \"{}\"", summary.key.kind);
        return LogEntry{summary.latest.level, summary.latest.category,
                        fmt::format("{} lines{} from {}, whichever computers they named, were left out in the last {}, "
                                    "beyond the {} one source may write; the latest of them follows",
                                    summary.leftOut, kind, from, window, settings.burst)};
    }

    RepeatedLogLimiter limiter_;
    std::unordered_set<LogRepeatKey> spent_;
};

/// For each branch of the address tree, its first writers of the minute (addresses, or branches
/// below it): an address's lines are charged to the address itself while each branch on its way
/// down has it among them, else to the first branch that has no room for it. Beyond a branch's
/// first writers, its newcomers still write as their own, each under the small share of a
/// newcomer: a branch takes a newcomer as a bucket refills (a burst, then one every
/// `newcomerEvery`), so a crowd of honest computers on one network is each named, and a host that
/// takes a new address each time gains no more than the bucket's slow refill.
class SystemLogSink::OriginTree {
public:
    /// Where a line is charged: the origin as a person reads it, and whether it is a newcomer's.
    struct Charge {
        std::string origin;
        bool newcomer = false;
    };

    explicit OriginTree(const Options& options, TimeSpan window)
        : addressesPerNetwork_(std::max<std::size_t>(options.addressesPerNetwork, 1)),
          branchesPerBranch_(std::max<std::size_t>(options.branchesPerBranch, 1)), heldBranches_(options.heldBranches),
          newcomerBurst_(static_cast<std::int64_t>(options.newcomerBurst)), newcomerEvery_(options.newcomerEvery),
          heldNewcomers_(options.heldNewcomers), window_(window) {}

    /// Where a line from `from` is charged at `now`.
    Charge chargedTo(const ConnectionSource& from, MonotonicInstant now) {
        if (!opened_ || !(now - *opened_ < window_)) {
            writers_.clear();
            newcomers_.clear();
            opened_ = now;
        }
        for (std::size_t level = 0; level + 1 < from.levels() && level < from.level(); ++level) {
            const ConnectionSource branch = from.branch(level);
            const ConnectionSource below = from.branch(level + 1);
            auto found = writers_.find(branch);
            if (found == writers_.end()) {
                if (writers_.size() >= heldBranches_) {
                    return Charge{from.branch(0).text()};
                }
                found = writers_.emplace(branch, std::vector<ConnectionSource>{}).first;
            }
            auto& writers = found->second;
            if (std::ranges::find(writers, below) != writers.end()) {
                continue;
            }
            if (writers.size() >= (below.isAddress() ? addressesPerNetwork_ : branchesPerBranch_)) {
                return isNewcomer(from, branch, now) ? Charge{from.text(), true} : Charge{branch.text()};
            }
            writers.push_back(below);
        }
        return Charge{from.text()};
    }

private:
    /// Whether `address`, which `branch` has no room for among its first writers, writes as a
    /// newcomer of the branch this minute: it is one already, or the branch takes it now.
    bool isNewcomer(const ConnectionSource& address, const ConnectionSource& branch, MonotonicInstant now) {
        if (newcomers_.contains(address)) {
            return true;
        }
        if (newcomers_.size() >= heldNewcomers_ || !takesNewcomer(branch, now)) {
            return false;
        }
        newcomers_.insert(address);
        return true;
    }

    /// The branch's bucket of newcomers, kept as the instant it is full again: it takes one when
    /// that instant is less than a burst's worth of refills away.
    bool takesNewcomer(const ConnectionSource& branch, MonotonicInstant now) {
        auto found = refilledAt_.find(branch);
        if (found == refilledAt_.end()) {
            if (refilledAt_.size() >= heldBranches_) {
                // A full bucket is the same as none: only those still refilling need keeping.
                std::erase_if(refilledAt_, [now](const auto& bucket) { return !(now < bucket.second); });
                if (refilledAt_.size() >= heldBranches_) {
                    return false;
                }
            }
            found = refilledAt_.emplace(branch, now).first;
        }
        MonotonicInstant& full = found->second;
        if (full < now) {
            full = now;
        }
        if (!(full - now < newcomerEvery_ * newcomerBurst_)) {
            return false;
        }
        full += newcomerEvery_;
        return true;
    }

    std::size_t addressesPerNetwork_;
    std::size_t branchesPerBranch_;
    std::size_t heldBranches_;
    std::int64_t newcomerBurst_;
    TimeSpan newcomerEvery_;
    std::size_t heldNewcomers_;
    TimeSpan window_;
    std::optional<MonotonicInstant> opened_;
    std::unordered_map<ConnectionSource, std::vector<ConnectionSource>> writers_;
    /// The newcomers of the minute.
    std::unordered_set<ConnectionSource> newcomers_;
    std::unordered_map<ConnectionSource, MonotonicInstant> refilledAt_;
};

} // namespace ov
