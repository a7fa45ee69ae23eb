#pragma once

#include <functional>
#include <string>

struct AvahiThreadedPoll;
struct AvahiClient;

namespace ov {

/// One connection to the Avahi daemon on the system bus and the event thread that serves it. The
/// client waits for a daemon that is not there yet; a client that lost its daemon stays failed in
/// Avahi, so it is replaced at once by a new one that waits for the daemon's return, and a client
/// that never reached the bus is made on the next use.
///
/// Avahi runs its callbacks on the loop's thread with the loop locked; any other thread touches the
/// client and the objects made with it only while holding a `Lock`. Owners of such objects call
/// `stop()` first in their destructor, then free their objects, then let the loop go.
class AvahiClientLoop {
public:
    enum class Change {
        /// The daemon is establishing its host name again (after a conflict, or when it came back).
        hostNameChanging,
        /// The daemon went away: every object made with the client is dead.
        daemonLost,
    };
    /// Runs on the loop's thread, locked, whenever the client stops running. Owners free the
    /// objects they made with the client here, while it still exists: after `daemonLost` it is
    /// replaced right after this returns.
    using Changed = std::function<void(Change change)>;

    /// `threadName` names the event thread (cut to what Linux allows).
    AvahiClientLoop(std::string threadName, Changed changed);
    ~AvahiClientLoop();
    AvahiClientLoop(const AvahiClientLoop&) = delete;
    AvahiClientLoop& operator=(const AvahiClientLoop&) = delete;

    class Lock {
    public:
        explicit Lock(AvahiThreadedPoll* poll);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* poll_;
    };

    /// False when not even the event loop could be made; nothing works then.
    bool isUsable() const noexcept { return poll_ != nullptr; }
    /// Only when `isUsable()`.
    [[nodiscard]] Lock lock() { return Lock(poll_); }

    /// Under the lock: the client while the daemon serves it, else none.
    AvahiClient* runningClient();

    /// Stops the event thread; no callback runs after it returns.
    void stop();

    struct Callbacks;

private:
    friend struct Callbacks;
    void connect();

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    Changed changed_;
    bool isRunning_ = false;
};

} // namespace ov
