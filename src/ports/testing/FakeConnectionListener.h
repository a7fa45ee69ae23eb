#pragma once

#include "ports/listener/ConnectionListener.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

namespace ov::testing {

/// A listener driven by the test: it "listens" on the port it is given (or `automaticPort`), refuses
/// fixed ports marked taken, and hands out the connections the test admits as `accepted` events.
class FakeConnectionListener final : public ConnectionListener {
public:
    explicit FakeConnectionListener(ListeningPort automaticPort) : automaticPort_(automaticPort) {}

    asio::awaitable<ListeningPort> start(ListeningPortChoice choice) override;
    void setSecurity(const ListenerSecurity&) override;
    AsyncQueue<ListenerEvent>& events() override { return events_; }
    asio::awaitable<void> checkHealth() override;
    asio::awaitable<void> stop() override;

    // The system's side.
    void takePort(ListeningPort port);
    void admit(std::shared_ptr<DisplayPeerConnection> connection);
    /// The listener fails; it reports `interrupted` and is not ready until checked.
    void interrupt(ListenerFailure failure);
    /// The machine has no IPv6: the listener takes IPv4 alone.
    void listenOnIPv4Alone() { ipv4Alone_ = true; }
    bool takesIPv6() const noexcept override { return !ipv4Alone_; }

    std::optional<ListeningPort> listeningPort() const;
    int securityChanges() const;
    int restarts() const;

private:
    ListeningPort automaticPort_;
    AsyncQueue<ListenerEvent> events_;
    mutable std::mutex mutex_;
    std::set<std::int64_t> takenPorts_;
    std::optional<ListeningPortChoice> choice_;
    std::optional<ListeningPort> port_;
    bool ready_ = false;
    int securityChanges_ = 0;
    int restarts_ = 0;
    std::atomic<bool> ipv4Alone_{false};
};

} // namespace ov::testing
