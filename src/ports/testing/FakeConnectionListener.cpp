/*
 * Simulates a listener whose state is a remembered choice, a port and a ready flag, and reports
 * changes through events_. A successful start fills all three; interrupt clears just the flag, so
 * checkHealth can start again with the same choice, while stop clears everything and leaves
 * checkHealth nothing to do. mutex_ guards this state and is released before an event is pushed or
 * a coroutine awaited.
 */
#include "ports/testing/FakeConnectionListener.h"

namespace ov::testing {

asio::awaitable<ListeningPort> FakeConnectionListener::start(ListeningPortChoice choice) {
    ListeningPort port = automaticPort_;
    {
        const std::lock_guard lock(mutex_);
        if (const auto fixed = choice.fixedPort()) {
            // A taken port throws before anything is stored, so the earlier choice, port and ready
            // flag stay as they were. The automatic port is not checked against takenPorts_.
            if (takenPorts_.contains(fixed->number())) {
                throw ListenerFailure::portInUse(*fixed);
            }
            port = *fixed;
        }
        choice_ = choice;
        port_ = port;
        ready_ = true;
    }
    events_.push(ListenerEvent{ListenerEvent::Listening{port}});
    co_return port;
}

void FakeConnectionListener::setSecurity(const ListenerSecurity&) {
    const std::lock_guard lock(mutex_);
    ++securityChanges_;
}

asio::awaitable<void> FakeConnectionListener::checkHealth() {
    std::optional<ListeningPortChoice> choice;
    {
        const std::lock_guard lock(mutex_);
        if (ready_ || !choice_) {
            co_return;
        }
        // Counts the attempt, whether or not it succeeds. With fixed port 5000 in use,
        // takePort(5000), interrupt and checkHealth give one restart and a second Interrupted
        // event; ready_ stays false, so the next check tries again.
        ++restarts_;
        choice = choice_;
    }
    try {
        // Awaited without the lock, since start takes the same mutex. A success reports Listening
        // from there.
        co_await start(*choice);
    } catch (const ListenerFailure& failure) {
        events_.push(ListenerEvent{ListenerEvent::Interrupted{failure}});
    }
}

asio::awaitable<void> FakeConnectionListener::stop() {
    const std::lock_guard lock(mutex_);
    ready_ = false;
    choice_.reset();
    port_.reset();
    co_return;
}

// Affects later starts; a listener already on this port goes on until it is interrupted.
void FakeConnectionListener::takePort(ListeningPort port) {
    const std::lock_guard lock(mutex_);
    takenPorts_.insert(port.number());
}

void FakeConnectionListener::admit(std::shared_ptr<DisplayPeerConnection> connection) {
    {
        const std::lock_guard lock(mutex_);
        if (!ready_) {
            return; // no newcomer is admitted while not listening
        }
    }
    events_.push(ListenerEvent{ListenerEvent::Accepted{std::move(connection)}});
}

// Keeps choice_ and port_, so listeningPort still answers with the old port until a restart or
// stop.
void FakeConnectionListener::interrupt(ListenerFailure failure) {
    {
        const std::lock_guard lock(mutex_);
        ready_ = false;
    }
    events_.push(ListenerEvent{ListenerEvent::Interrupted{std::move(failure)}});
}

std::optional<ListeningPort> FakeConnectionListener::listeningPort() const {
    const std::lock_guard lock(mutex_);
    return port_;
}

int FakeConnectionListener::securityChanges() const {
    const std::lock_guard lock(mutex_);
    return securityChanges_;
}

int FakeConnectionListener::restarts() const {
    const std::lock_guard lock(mutex_);
    return restarts_;
}

} // namespace ov::testing
