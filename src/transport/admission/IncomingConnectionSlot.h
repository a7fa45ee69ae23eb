#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"
#include "ports/connection/ConnectionClosureCause.h"

#include <functional>
#include <memory>
#include <utility>

namespace ov {

/// The place of one kind of data connection in a session: at most one live connection, a newer one
/// replacing the older (which is closed as superseded), nothing adopted while not admitting or
/// after the slot closed. Connections taken out are always closed after the lock is released.
/// `Connection` is anything with `close(const ConnectionClosureCause&)`.
template <class Connection>
class ConnectionSlot {
public:
    using Pointer = std::shared_ptr<Connection>;

    explicit ConnectionSlot(bool isAdmitting) : state_(State{nullptr, false, isAdmitting}) {}

    bool isAdmitting() const {
        return state_.withLock([](const State& state) { return state.isAdmitting; });
    }
    bool isClosed() const {
        return state_.withLock([](const State& state) { return state.isClosed; });
    }
    Pointer current() const {
        return state_.withLock([](const State& state) { return state.connection; });
    }

    /// False (and nothing changes) when closed or not admitting; the caller then still owns the
    /// connection. Otherwise `whileCurrent` runs under the lock, so publishing the newcomer and
    /// displacing the older one are one step for every observer.
    template <class Action>
    bool adopt(Pointer connection, Action&& whileCurrent) {
        Pointer displaced;
        const bool adopted = state_.withLock([&](State& state) {
            if (state.isClosed || !state.isAdmitting) {
                return false;
            }
            whileCurrent(connection);
            displaced = std::exchange(state.connection, connection);
            return true;
        });
        if (displaced) {
            displaced->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
        }
        return adopted;
    }

    void close(const ConnectionClosureCause& cause) {
        Pointer taken = state_.withLock([](State& state) {
            state.isClosed = true;
            return std::exchange(state.connection, nullptr);
        });
        if (taken) {
            taken->close(cause);
        }
    }

    /// Switching admission off takes the held connection out and closes it with `cause`.
    void setAdmitting(bool admitting, const ConnectionClosureCause& cause) {
        Pointer taken = state_.withLock([&](State& state) {
            state.isAdmitting = admitting;
            return admitting ? nullptr : std::exchange(state.connection, nullptr);
        });
        if (taken) {
            taken->close(cause);
        }
    }

private:
    struct State {
        Pointer connection;
        bool isClosed = false;
        bool isAdmitting = false;
    };
    LockedValue<State> state_;
};

/// A `ConnectionSlot` that publishes each adopted connection, as the port the session consumes, on
/// a stream that keeps only the newest unread value: a session that has not yet taken a replaced
/// connection only ever sees its successor.
template <class Connection, class Port>
class IncomingConnectionSlot {
public:
    using Pointer = std::shared_ptr<Connection>;
    using Element = std::function<std::shared_ptr<Port>(const Pointer&)>;

    IncomingConnectionSlot(bool isAdmitting, Element element)
        : stream_(StreamBuffering::bufferingNewest(1)), slot_(isAdmitting), element_(std::move(element)) {}

    /// Default element: the connection itself, seen as its port.
    explicit IncomingConnectionSlot(bool isAdmitting)
        : IncomingConnectionSlot(isAdmitting, [](const Pointer& connection) -> std::shared_ptr<Port> { return connection; }) {}

    bool adopt(Pointer connection) {
        return slot_.adopt(std::move(connection), [this](const Pointer& adopted) { stream_.push(element_(adopted)); });
    }
    /// Closes the held connection with `cause`, then ends the stream for its consumer.
    void close(const ConnectionClosureCause& cause) {
        slot_.close(cause);
        stream_.close();
    }
    void setAdmitting(bool admitting, const ConnectionClosureCause& cause) { slot_.setAdmitting(admitting, cause); }
    bool isAdmitting() const { return slot_.isAdmitting(); }
    Pointer current() const { return slot_.current(); }

    AsyncQueue<std::shared_ptr<Port>>& stream() { return stream_; }

private:
    AsyncQueue<std::shared_ptr<Port>> stream_;
    ConnectionSlot<Connection> slot_;
    Element element_;
};

} // namespace ov
