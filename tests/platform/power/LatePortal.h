/*
 * Claims the desktop portal's name on a given bus and answers each Inhibit call a fixed delay
 * after it arrives. The constructor registers the objects and starts one thread, which from then
 * on drives the bus: incoming calls are queued with a deadline, and the loop turns the due ones
 * into records and replies. A test reads the records through accessors that share a mutex with
 * that thread. The destructor joins the thread before it touches the queue or the bus.
 */
#pragma once

// The desktop portal as one that is still starting: it grants each Inhibit, but only some time
// after it was asked, each call on its own clock; Close is answered at once. Played on a bus of a
// test's own, on a thread of its own.

#include "platform/integration/PrivateBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::testing {

/// An inhibition the late portal granted: its request and the flags it was asked for.
struct LateGrant {
    std::string request;
    std::uint32_t flags = 0;
    bool operator==(const LateGrant&) const = default;
};

class LatePortal {
public:
    LatePortal(const std::string& address, std::chrono::milliseconds delay) : delay_(delay), bus_(connectTo(address)) {
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit",
                                 inhibitTable, this);
        // A fallback serves the paths below the prefix, so Close reaches a granted request without
        // an object being registered for it.
        sd_bus_add_fallback_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop/request",
                                   "org.freedesktop.portal.Request", requestTable, nullptr, this);
        // Claimed after both objects are in place, so whoever sees the name can already call them.
        // On a failure no thread starts, isReady() stays false, and the destructor has just the
        // bus to close.
        if (sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) {
            return;
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
        isReady_ = true;
    }
    ~LatePortal() {
        if (thread_.joinable()) {
            // The stop is requested before the write, so the loop that wakes from poll finds it
            // set. Without the write it could sleep out its timeout, up to 100 ms.
            thread_.request_stop();
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
            thread_.join();
            close(wake_);
        }
        // Calls still waiting for their grant hold the reference taken in inhibit(). They are
        // dropped unanswered, after the join, when the bus thread no longer uses the queue.
        for (auto& due : due_) {
            sd_bus_message_unref(due.call);
        }
        sd_bus_flush_close_unref(bus_);
    }
    LatePortal(const LatePortal&) = delete;
    LatePortal& operator=(const LatePortal&) = delete;

    bool isReady() const { return isReady_; }
    /// The inhibitions granted and not closed, in the order they were granted.
    std::vector<LateGrant> held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    /// How many Inhibit calls came, and the requests closed, in order.
    std::size_t asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    std::vector<std::string> closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }
    /// How many grants were sent.
    std::size_t granted() const {
        const std::lock_guard lock(mutex_);
        return granted_;
    }

private:
    struct Due {
        sd_bus_message* call = nullptr;
        std::uint32_t flags = 0;
        std::chrono::steady_clock::time_point at;
    };

    static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& portal = *static_cast<LatePortal*>(self);
        const char* window = nullptr;
        std::uint32_t flags = 0;
        if (const int read = sd_bus_message_read(call, "su", &window, &flags); read < 0) {
            return read;
        }
        {
            const std::lock_guard lock(portal.mutex_);
            ++portal.asked_;
        }
        // The extra reference keeps the call alive after this handler returns, for the reply in
        // grantDue(). The delay is the same for each call, so deadlines lie in arrival order and
        // the front is the earliest.
        portal.due_.push_back({sd_bus_message_ref(call), flags, std::chrono::steady_clock::now() + portal.delay_});
        return 1;  // answered later
    }
    static int closeRequest(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& portal = *static_cast<LatePortal*>(self);
        const std::string request = sd_bus_message_get_path(call);
        {
            const std::lock_guard lock(portal.mutex_);
            portal.closed_.push_back(request);
            std::erase_if(portal.held_, [&](const LateGrant& grant) { return grant.request == request; });
        }
        return sd_bus_reply_method_return(call, "");
    }

    void grantDue() {
        const auto now = std::chrono::steady_clock::now();
        while (!due_.empty() && due_.front().at <= now) {
            const Due due = due_.front();
            due_.erase(due_.begin());
            // Skips the colon of the unique name: sender :1.42 gives 1_42, and the first grant's
            // path ends in request/1_42/t1.
            std::string sender = sd_bus_message_get_sender(due.call) + 1;
            std::replace(sender.begin(), sender.end(), '.', '_');
            const std::string request =
                "/org/freedesktop/portal/desktop/request/" + sender + "/t" + std::to_string(++lastToken_);
            {
                // Recorded before the reply goes out, so a test that has seen its grant finds it
                // already counted.
                const std::lock_guard lock(mutex_);
                held_.push_back({request, due.flags});
                ++granted_;
            }
            sd_bus_reply_method_return(due.call, "o", request.c_str());
            sd_bus_message_unref(due.call);
        }
    }

    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            grantDue();
            sd_bus_flush(bus_);
            int timeout = 100;
            if (!due_.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    due_.front().at - std::chrono::steady_clock::now());
                // The cast drops part milliseconds, so one is added to avoid waking just before
                // the deadline: 4.7 ms left becomes 5. A deadline already past gives 0, and one
                // 250 ms off is cut to 100.
                timeout = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 100));
            }
            pollfd fds[2] = {{wake_, POLLIN, 0}, {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}};
            poll(fds, 2, timeout);
            std::uint64_t drained = 0;
            [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
        }
    }

    static constexpr sd_bus_vtable inhibitTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "sua{sv}", "o", &LatePortal::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable requestTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Close", "", "", &LatePortal::closeRequest, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    const std::chrono::milliseconds delay_;
    sd_bus* bus_ = nullptr;
    int wake_ = -1;
    bool isReady_ = false;
    // Guards held_, closed_, asked_ and granted_, which the bus thread writes and the test's
    // thread reads.
    mutable std::mutex mutex_;
    std::vector<LateGrant> held_;
    std::vector<std::string> closed_;
    std::size_t asked_ = 0;
    std::size_t granted_ = 0;
    // The bus thread's only.
    std::vector<Due> due_;
    std::uint32_t lastToken_ = 0;
    std::jthread thread_;
};

} // namespace ov::testing
