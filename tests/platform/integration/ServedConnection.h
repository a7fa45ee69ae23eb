#pragma once

// A service's connection to a test's own bus, served on a thread of its own: the fakes of the
// desktop's services answer on it.

#include "platform/integration/PrivateBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::testing {

/// A fake's answers held back while it is shut: the fake's bus thread waits in its handler, as a
/// service waits on a backend that hangs, and answers once the gate opens. Open at first; a fake
/// opens it as it goes, so its thread can end.
class AnswerGate {
public:
    void shut() {
        const std::lock_guard lock(mutex_);
        isOpen_ = false;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            isOpen_ = true;
        }
        opened_.notify_all();
    }
    /// On the fake's bus thread: returns once the gate is open.
    void pass() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return isOpen_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool isOpen_ = true;
};

/// A fake declares it as its last member, so the thread stops before the fake's state goes.
class ServedConnection {
public:
    explicit ServedConnection(const std::string& address) : bus_(connectTo(address)) {}
    ~ServedConnection() {
        if (thread_.joinable()) {
            thread_.request_stop();
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
            thread_.join();
            close(wake_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

    /// None where the bus could not be reached.
    sd_bus* bus() const { return bus_; }

    /// Runs `work` on the connection's thread (a signal emitted, say), after what it read so far.
    void perform(std::function<void()> work) {
        {
            const std::lock_guard lock(workMutex_);
            work_.push_back(std::move(work));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

    /// Takes `name` and answers from then on, once the fake's objects are added; whether it could.
    bool serve(const char* name) {
        if (bus_ == nullptr || sd_bus_request_name(bus_, name, 0) < 0) {
            return false;
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                std::vector<std::function<void()>> work;
                {
                    const std::lock_guard lock(workMutex_);
                    work.swap(work_);
                }
                for (auto& item : work) {
                    item();
                }
                sd_bus_flush(bus_);
                pollfd fds[2] = {{wake_, POLLIN, 0},
                                 {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}};
                poll(fds, 2, 100);
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
            }
        });
        return true;
    }

private:
    sd_bus* bus_ = nullptr;
    int wake_ = -1;
    std::mutex workMutex_;
    std::vector<std::function<void()>> work_;
    std::jthread thread_;
};

} // namespace ov::testing
