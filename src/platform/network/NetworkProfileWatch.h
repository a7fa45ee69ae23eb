#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ov {

/// Follows NetworkManager's connection profiles (the network services of the links): a profile
/// made, changed or removed is told, without detail, to `changed`. This is the one source of
/// those changes the kernel does not announce itself.
///
/// Promises: the bus is connected and the signals subscribed on a thread of its own, so making a
/// watch never waits for the system bus; `ready` is told there once, true when the signals are
/// subscribed (NetworkManager need not run: a profile change after it starts is heard) and false
/// when the bus cannot be reached, refuses, or has not answered by the bus call deadline
/// (`busCallTimeoutMicroseconds`). The owner changes are subscribed before the owner is read, so a
/// start in between is heard; only the owner of NetworkManager's name is heard. No call waits for
/// its answer: `changed` and `ready` run on that thread and must not end the watch; the thread
/// ends with the watch, within a tenth of a second, whatever the bus does.
class NetworkProfileWatch {
public:
    /// The system bus, or the bus at `busAddress`.
    NetworkProfileWatch(std::optional<std::string> busAddress, std::function<void(bool)> ready,
                        std::function<void()> changed);
    ~NetworkProfileWatch();
    NetworkProfileWatch(const NetworkProfileWatch&) = delete;
    NetworkProfileWatch& operator=(const NetworkProfileWatch&) = delete;

private:
    void run(const std::stop_token& stop);

    const std::optional<std::string> busAddress_;
    const std::function<void(bool)> ready_;
    const std::function<void()> changed_; // read by the thread's handlers
    int wake_ = -1;
    std::jthread thread_;
};

} // namespace ov
