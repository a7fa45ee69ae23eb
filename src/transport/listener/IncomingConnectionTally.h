#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/session/UnprovenConnectionBackoff.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace ov {

class LogSink;

/// Counts the listener's accepted, refused and settled connections and writes one summary line at
/// a time instead of a line per connection: the first 6 s after the first event, later ones at most
/// once a minute, none while nothing happens. A port scan therefore costs one line a minute.
class IncomingConnectionTally : public std::enable_shared_from_this<IncomingConnectionTally> {
public:
    struct Counts {
        std::int64_t accepted = 0;
        std::int64_t refused = 0;
        std::int64_t proven = 0;
        std::int64_t silent = 0;
        std::int64_t closedWithoutData = 0;
        std::int64_t declined = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    struct Event {
        enum class Kind { accepted, refused, proven, unproven };
        Kind kind = Kind::accepted;
        UnprovenEnding ending = UnprovenEnding::silentUntilProofDeadline;

        static constexpr Event accepted() noexcept { return {Kind::accepted}; }
        static constexpr Event refused() noexcept { return {Kind::refused}; }
        static constexpr Event proven() noexcept { return {Kind::proven}; }
        static constexpr Event unproven(UnprovenEnding ending) noexcept { return {Kind::unproven, ending}; }
    };

    static constexpr TimeSpan firstReportDelay = UnprovenConnectionLimits::proofDeadline + TimeSpan::seconds(1);
    static constexpr TimeSpan reportInterval = TimeSpan::seconds(60);

    /// Summaries are scheduled as tasks on `executor`; clock and log must outlive the tally.
    static std::shared_ptr<IncomingConnectionTally> make(ClockService& clock, LogSink& log,
                                                         asio::any_io_executor executor);
    ~IncomingConnectionTally();
    IncomingConnectionTally(const IncomingConnectionTally&) = delete;
    IncomingConnectionTally& operator=(const IncomingConnectionTally&) = delete;

    /// Safe from any thread.
    void count(Event event) { count(event, 1); }
    /// `times` events of one kind at once (a turn of the listener that took many connections).
    void count(Event event, std::int64_t times);

private:
    struct State {
        Counts counts;
        std::optional<MonotonicInstant> lastReport;
        bool isScheduled = false;
        Task<void> report;
    };

    IncomingConnectionTally(ClockService& clock, LogSink& log, asio::any_io_executor executor);
    void writeReport();

    ClockService& clock_;
    LogSink& log_;
    asio::any_io_executor executor_;
    LockedValue<State> state_;
};

} // namespace ov
