#pragma once

#include "application/session/DisplaySessionInput.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace ov {

/// The one way into a display session: an ordered stream of inputs that the session's consumer
/// takes one at a time, and the book of greeted connections bound to the session.
///
/// Promises:
/// - Inputs are taken in the order they were yielded; yielding never blocks.
/// - Memory stays bounded whatever a computer sends: the inputs its connections produce (control
///   messages, media connections, picture reports) are kept up to `computerInputLimit` in all.
///   An input beyond that is dropped and its connection is reported once as `flooded`, so the
///   session closes it as a protocol violation; the display's own inputs (closures, timers,
///   display-wide facts, quit) are always kept, and there are only ever a few of them.
/// - A connection is either bound before the mailbox is retired (its `adopt` is in the stream) or
///   refused; once retired, the mailbox never binds again.
/// - The ends of connections still waiting in the stream can be read ahead of their turn, and a
///   watcher is woken as each one is yielded, so that a session held up by a slow neighbour does not
///   hold a connection that has ended as if it were live.
class DisplaySessionMailbox {
public:
    /// How many inputs from computers may wait at once; a session takes one in well under a
    /// millisecond, so a computer that is this far ahead is flooding.
    static constexpr std::size_t computerInputLimit = 1024;

    DisplaySessionMailbox() = default;
    DisplaySessionMailbox(const DisplaySessionMailbox&) = delete;
    DisplaySessionMailbox& operator=(const DisplaySessionMailbox&) = delete;

    /// Adds an input at the end; false when it was not kept (finished mailbox, or a flood).
    bool yield(DisplaySessionInput input);
    /// Ends the stream after the inputs already in it; later yields are dropped.
    void finish();

    /// Counts one more connection and yields its `adopt`; false (nothing yielded) once retired.
    bool bind(GreetedConnection greeted);
    /// One bound connection has gone; never below zero.
    void release();
    void setDormant(bool dormant);
    /// Retires the mailbox when dormant with no bound connection; true only for the call that did.
    bool retireIfIdle();
    bool isRetired() const;
    int boundConnections() const;

    /// The connection ends yielded and not yet taken by the consumer, oldest first.
    std::vector<SessionInputs::Closed> waitingEnds() const;
    /// `woken` gets a value whenever a connection's end is yielded, until `stopWakingOnEnds`; one
    /// watcher at a time.
    void wakeOnEnds(AsyncQueue<bool>::Feeder woken);
    void stopWakingOnEnds();

    /// The consumer's next input; none once finished and drained.
    asio::awaitable<std::optional<DisplaySessionInput>> next();
    std::size_t queuedFromComputers() const;

private:
    struct Binding {
        int connections = 0;
        bool isDormant = false;
        bool isRetired = false;
    };

    bool push(DisplaySessionInput input);
    bool pushEnd(SessionInputs::Closed end, DisplaySessionInput input);

    AsyncQueue<DisplaySessionInput> inputs_;
    LockedValue<Binding> binding_{Binding{}};
    mutable std::mutex countMutex_;
    std::size_t fromComputers_ = 0;
    std::set<ConnectionID> flooded_;
    std::vector<SessionInputs::Closed> waitingEnds_;
    std::optional<AsyncQueue<bool>::Feeder> endWatcher_;
};

} // namespace ov
