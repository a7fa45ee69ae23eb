#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/settings/ListeningPort.h"
#include "ports/connection/PeerConnection.h"

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ov {

class DisplayPeerConnection;
struct ListenerSecurity;

/// The listener could not take its fixed port, or could not start or stopped working.
class ListenerFailure : public std::exception {
public:
    enum class Case { portInUse, failed };
    static ListenerFailure portInUse(ListeningPort port) { return ListenerFailure(Case::portInUse, port); }
    static ListenerFailure failed() { return ListenerFailure(Case::failed, std::nullopt); }
    Case which() const noexcept { return which_; }
    /// The port of `portInUse`.
    std::optional<ListeningPort> port() const noexcept { return port_; }
    const char* what() const noexcept override { return which_ == Case::portInUse ? "portInUse" : "failed"; }
    /// The failure in words, for the log: "port 45124 is taken by another program", or "the
    /// system refused it".
    std::string description() const {
        if (which_ == Case::portInUse && port_) {
            return "port " + std::to_string(port_->number()) + " is taken by another program";
        }
        return "the system refused it";
    }
    friend bool operator==(const ListenerFailure& a, const ListenerFailure& b) noexcept {
        return a.which_ == b.which_ && a.port_ == b.port_;
    }

private:
    ListenerFailure(Case which, std::optional<ListeningPort> port) noexcept : which_(which), port_(port) {}
    Case which_;
    std::optional<ListeningPort> port_;
};

/// What the listener reports over its life.
struct ListenerEvent {
    struct Accepted { std::shared_ptr<DisplayPeerConnection> connection; };
    struct Listening { ListeningPort port; };
    struct Interrupted { ListenerFailure failure; };
    std::variant<Accepted, Listening, Interrupted> value;
};

/// The display's TCP listener. Safe to call from any task.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    /// Returns the port once ready; throws `ListenerFailure` (`portInUse` for a taken fixed port).
    virtual asio::awaitable<ListeningPort> start(ListeningPortChoice choice) = 0;
    /// Applies to connections admitted from now on.
    virtual void setSecurity(const ListenerSecurity& security) = 0;
    /// One stream for the listener's life.
    virtual AsyncQueue<ListenerEvent>& events() = 0;
    /// Starts the listener again when it is not ready.
    virtual asio::awaitable<void> checkHealth() = 0;
    virtual asio::awaitable<void> stop() = 0;
    /// Whether computers can reach the listener over IPv6; false where this machine has none.
    virtual bool takesIPv6() const noexcept { return true; }
};

} // namespace ov
