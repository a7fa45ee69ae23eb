#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogSink.h"

#include <iterator>
#include <map>
#include <memory>
#include <utility>

namespace ov {

/// The logs of the computers whose sessions are live, for a part that serves every session (a hub,
/// the power activities, computer wake): what a computer's messages make it write goes through
/// that computer's own log, so it counts against the computer's limit and its source's share.
/// A log is held weakly, and entries whose session ended are dropped as others enter, so the
/// table holds no more than the live sessions. Safe to use from any thread.
class ComputerLogs {
public:
    explicit ComputerLogs(std::shared_ptr<LogSink> log) : log_(std::move(log)) {}

    /// `log` is `computer`'s session's log from now on.
    void enter(const InstallationID& computer, const std::shared_ptr<LogSink>& log) {
        logs_.withLock([&](Map& logs) {
            for (auto it = logs.begin(); it != logs.end();) {
                it = it->second.expired() ? logs.erase(it) : std::next(it);
            }
            logs.insert_or_assign(computer, log);
        });
    }

    /// The log of `computer`'s live session; else its log over the program's, named alike.
    std::shared_ptr<LogSink> of(const InstallationID& computer) const {
        auto held = logs_.withLock([&](const Map& logs) -> std::shared_ptr<LogSink> {
            const auto found = logs.find(computer);
            return found == logs.end() ? nullptr : found->second.lock();
        });
        return held ? held : ComputerLog::of(log_, computer);
    }

    const std::shared_ptr<LogSink>& programLog() const noexcept { return log_; }

private:
    using Map = std::map<InstallationID, std::weak_ptr<LogSink>>;
    const std::shared_ptr<LogSink> log_;
    LockedValue<Map> logs_{Map{}};
};

} // namespace ov
