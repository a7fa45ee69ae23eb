#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "core/peer/ConnectionSource.h"
#include "core/wake/PeerIPAddress.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ov {

/// The log of what one computer makes this program write: the handle a session, a connection or
/// a files service writes through. Every line goes on to the program's log as a repeatable line,
/// keyed by this computer and the line's kind, so whatever limit that log sets on repeats (the
/// first lines of a kind from one computer in a minute, then a count) holds for every line a
/// computer's messages can cause, a line added later included, without its writer asking for it.
///
/// A line's kind is the one its writer names (`recordRepeatable`), else its words with what
/// varies left out (`kindOf`). One computer's lines of info and above fall into at most
/// `kindLimit` kinds; the lines of any further kind share one more, so a computer that varies its
/// words cannot take the limit's room from other computers. Trace and debug lines, which the log
/// keeps only when a person asked for them, take no room among those kinds (the log's own bound
/// on kinds still holds them).
///
/// A computer's log made over the log of its address (`of` over `atAddress`) charges its lines to
/// that address's source (`ConnectionSource`) too, so the log's share for one source holds whatever
/// computer its connections claim to be. A computer known by its key (`markKnown`: bound or
/// remembered) draws from that share like any other: a key costs a stranger nothing to make. Only
/// once it is the person's own computer (`markPersonsComputer`: approved for something, or its
/// picture lasted) do its lines keep keys of their own, outside every share. Safe to use from any
/// thread.
class ComputerLog final : public LogSink {
public:
    static constexpr std::size_t kindLimit = 32;
    /// The longest kind kept, in bytes: a longer one is cut where a word ends (within a word only
    /// when it is the first) and ends in "…".
    static constexpr std::size_t kindLength = 96;

    /// `computer` names the computer in the log's count lines ("Computer 1B4E…", "the computer
    /// at 192.0.2.2"); `origin` is the source its lines are charged to, as `ConnectionSource::text`
    /// writes it (empty: none known).
    ComputerLog(std::shared_ptr<LogSink> log, std::string computer, std::string origin = {},
                std::optional<ConnectionSource> from = std::nullopt);

    void record(LogEntry entry) override;
    /// Keeps the writer's kind; the source is always this log's computer.
    void recordRepeatable(LogEntry entry, LogRepeatKey key) override;

    const std::string& computer() const noexcept { return computer_; }
    const std::string& origin() const noexcept { return origin_; }
    /// The computer is known by its key (bound to it, or remembered); its lines still draw from its
    /// source's share.
    void markKnown() noexcept { known_.store(true, std::memory_order_relaxed); }
    bool isKnown() const noexcept { return known_.load(std::memory_order_relaxed); }
    /// From now on this computer's lines keep keys of their own, whatever its source has spent: it
    /// is the person's own computer.
    void markPersonsComputer() noexcept { persons_.store(true, std::memory_order_relaxed); }
    bool isPersonsComputer() const noexcept { return persons_.load(std::memory_order_relaxed); }

    /// How a computer is named in the log's count lines ("Computer 1B4E…"): a line another part
    /// writes about it under this name shares the limit of the computer's own log.
    static std::string nameOf(const InstallationID& computer);
    /// The log of `computer`, named as `nameOf` names it. Over another computer's log (the log of
    /// the address its connection came from), it writes where that one does and is charged to the
    /// same address; over that computer's own log, it is that log.
    static std::shared_ptr<ComputerLog> of(std::shared_ptr<LogSink> log, const InstallationID& computer);
    /// The log of a computer known only by its address, named "the computer at 192.0.2.2", so
    /// that every part that writes about a connection before its computer is known names it
    /// alike, and its lines share the limit of that name and the share of the address's `source`;
    /// `address` none: a computer of no known address.
    static std::shared_ptr<ComputerLog> atAddress(std::shared_ptr<LogSink> log,
                                                  const std::optional<PeerIPAddress>& address,
                                                  const std::optional<ConnectionSource>& source);

    /// The words of `message` with what varies in them left out: a quoted text, and every word
    /// with a digit in it (a number, an identifier, an address, a size), each becomes "…".
    static std::string kindOf(std::string_view message);

private:
    /// `kind`, or the shared kind when this computer already has `kindLimit` others; a trace or
    /// debug line's kind as it is.
    std::string bounded(std::string kind, LogLevel level);

    const std::shared_ptr<LogSink> log_;
    const std::string computer_;
    const std::string origin_;
    /// The address `origin_` names, when known.
    const std::optional<ConnectionSource> from_;
    LockedValue<std::unordered_set<std::string>> kinds_;
    std::atomic<bool> known_{false};
    std::atomic<bool> persons_{false};
};

} // namespace ov
