/*
 * Runs a D-Bus connection on one thread and lets other threads use it through a job queue. A
 * caller queues a closure, wakes the thread through an eventfd and, for `call`, sleeps on a shared
 * record until the reply handler or a broken connection fills it. The connection and the table of
 * awaited calls have no lock, so they may be touched only from jobs and handlers on that thread.
 * Each turn of the loop runs the jobs, reads and writes the bus, closes it if nothing needs it,
 * then sleeps in poll.
 */
#include "platform/power/ListeningBus.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace ov {

// One call's meeting point between the waiting caller and the bus's thread, shared by both because
// either may finish first. `mutex` guards `answer`, `isGivenUp` and the handover of `late`.
struct ListeningBus::Awaited {
    ListeningBus* bus = nullptr;
    // The bus's thread's only.
    sd_bus_slot* slot = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    /// The answer while its caller still waits for it.
    std::optional<Answer> answer;
    bool isGivenUp = false;
    LateAnswer late;
};

namespace {

// sd-bus gives its timeouts as absolute CLOCK_MONOTONIC microseconds, so the comparison in `serve`
// needs this same clock.
std::uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

} // namespace

// Also true for a service's error that sd-bus maps to ETIMEDOUT, since `onReply` stores that
// number negated.
bool ListeningBus::Answer::isUnanswered() const noexcept { return result == -ETIMEDOUT; }

ListeningBus::ListeningBus(std::optional<std::string> address, DefaultBus fallback, std::string threadName,
                           std::function<bool()> holdsSomething, std::function<void()> lost)
    : address_(std::move(address)), fallback_(fallback), holdsSomething_(std::move(holdsSomething)),
      lost_(std::move(lost)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, when every member `serve` uses, the eventfd included, has been set.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    // Linux takes 15 characters plus the terminator and refuses longer names. The tail is kept: a
    // name of 20 characters loses its first 5.
    const auto name = threadName.size() > 15 ? threadName.substr(threadName.size() - 15) : threadName;
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

ListeningBus::~ListeningBus() {
    // The stop is requested before the wake, so the woken loop sees it; without the write, a poll
    // with no timeout would keep the join waiting. The eventfd is closed only after the join, as
    // the thread still polls it.
    thread_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    thread_.join();
    close(wake_);
}

void ListeningBus::post(std::function<void()> job) {
    {
        const std::lock_guard lock(jobsMutex_);
        // Queued before the eventfd is written: a wake that `serve` has drained then always has
        // its job in the queue already.
        jobs_.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

ListeningBus::Answer ListeningBus::call(Method method, Arguments arguments, LateAnswer late) {
    auto awaited = std::make_shared<Awaited>();
    awaited->bus = this;
    awaited->late = std::move(late);
    // The job shares ownership of `awaited` because it may run after this call has timed out and
    // returned.
    post([this, awaited, method = std::move(method), arguments = std::move(arguments)] {
        start(awaited, method, arguments);
    });
    std::unique_lock lock(awaited->mutex);
    // The predicate is checked once more at the limit, so an answer stored just then is still
    // returned. On the bus's thread this would block the very loop that reads the reply.
    if (awaited->answered.wait_for(lock, std::chrono::microseconds(busCallTimeoutMicroseconds),
                                   [&] { return awaited->answer.has_value(); })) {
        return std::move(*awaited->answer);
    }
    // Stopped waiting, still listening: the answer goes to the late handler when it comes.
    awaited->isGivenUp = true;
    Answer unanswered;
    unanswered.result = -ETIMEDOUT;
    unanswered.failure = std::strerror(ETIMEDOUT);
    return unanswered;
}

namespace listening_bus {

/// The call of `method` with its arguments, made on `bus`; sd-bus's status.
int methodCall(sd_bus* bus, const ListeningBus::Method& method, const ListeningBus::Arguments& arguments,
               OwnedBusMessage& message) {
    sd_bus_message* made = nullptr;
    int result = sd_bus_message_new_method_call(bus, &made, method.service.c_str(), method.path.c_str(),
                                                method.interface.c_str(), method.member.c_str());
    // Owned before the status is looked at, so each later failure frees the message too.
    message.reset(made);
    if (result >= 0) {
        // A service that is not running is not started for the call: a missing desktop service
        // answers at once rather than after the bus's activation timeout.
        result = sd_bus_message_set_auto_start(made, 0);
    }
    if (result >= 0) {
        result = arguments(made);
    }
    return result;
}

} // namespace listening_bus

using listening_bus::methodCall;

void ListeningBus::send(Method method, Arguments arguments) {
    post([this, method = std::move(method), arguments = std::move(arguments)] {
        if (!bus_) {
            return;
        }
        OwnedBusMessage message;
        if (methodCall(bus_.get(), method, arguments, message) >= 0) {
            // No handler: the message goes out expecting no reply.
            sd_bus_call_async(bus_.get(), nullptr, message.get(), nullptr, nullptr, 0);
        }
    });
}

void ListeningBus::closeWhenIdle() {
    // The empty job only wakes the loop, which makes the idle check itself on its next turn.
    post([] {});
}

sd_bus* ListeningBus::open(int& result, std::string& failure) {
    if (bus_) {
        return bus_.get();
    }
    sd_bus* opened = nullptr;
    result = openBus(address_, fallback_, &opened);
    OwnedBus bus(opened);
    if (result < 0) {
        failure = std::string(fallback_ == DefaultBus::session ? "no session bus: " : "no system bus: ") +
                  std::strerror(-result);
        return nullptr;
    }
    bus_ = std::move(bus);
    return bus_.get();
}

void ListeningBus::start(const std::shared_ptr<Awaited>& awaited, const Method& method, const Arguments& arguments) {
    Answer failed;
    sd_bus* bus = open(failed.result, failed.failure);
    if (bus == nullptr) {
        failed.hasNoBus = true;
        deliver(*awaited, std::move(failed));
        return;
    }
    OwnedBusMessage message;
    int result = methodCall(bus, method, arguments, message);
    if (result >= 0) {
        // sd-bus keeps just the raw pointer, so the entry added to `awaited_` below must keep the
        // record alive. The reply cannot overtake that entry: handlers run from `sd_bus_process`,
        // later on this same thread.
        result = sd_bus_call_async(bus, &awaited->slot, message.get(), &ListeningBus::onReply, awaited.get(),
                                   lateAnswerMicroseconds);
    }
    if (result < 0) {
        failed.result = result;
        failed.failure = std::strerror(-result);
        if (sd_bus_is_open(bus) <= 0) {
            // Found broken as the call went out: the next call opens a new connection.
            failed.isConnectionLost = true;
            // This call is not in `awaited_` yet, so `drop` answers the others and this one is
            // answered separately below.
            drop(true);
            if (lost_) {
                lost_();
            }
        }
        deliver(*awaited, std::move(failed));
        return;
    }
    awaited_.emplace(awaited.get(), awaited);
}

void ListeningBus::deliver(Awaited& awaited, Answer answer) {
    LateAnswer late;
    {
        const std::lock_guard lock(awaited.mutex);
        if (!awaited.isGivenUp) {
            awaited.answer = std::move(answer);
            awaited.answered.notify_all();
            return;
        }
        // Moved out under the lock and run after it is released, so the handler holds up nobody
        // who needs the record.
        late = std::move(awaited.late);
    }
    if (late) {
        late(std::move(answer));
    }
}

int ListeningBus::onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* raw = static_cast<Awaited*>(userdata);
    ListeningBus& self = *raw->bus;
    const auto found = self.awaited_.find(raw);
    if (found == self.awaited_.end()) {
        return 0;
    }
    // Taken out of the table before the answer is delivered; this local pointer keeps the record
    // alive if the caller has already left.
    const std::shared_ptr<Awaited> awaited = std::move(found->second);
    self.awaited_.erase(found);
    // sd-bus holds the slot while its handler runs.
    awaited->slot = sd_bus_slot_unref(awaited->slot);
    Answer answer;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        const int number = sd_bus_error_get_errno(error);
        // An error name without a usable errno becomes -EIO, so `result` is negative for every
        // error reply.
        answer.result = number > 0 ? -number : -EIO;
        answer.failure = error->message != nullptr ? error->message : error->name != nullptr ? error->name : "";
        // A closing connection answers what it still awaits itself ("Connection terminated").
        answer.isConnectionLost = self.bus_ && sd_bus_is_open(self.bus_.get()) <= 0;
    } else {
        // A reply that is empty or starts with another type still counts as success, with `path`
        // and `number` unset.
        answer.result = 1;
        char type = 0;
        if (sd_bus_message_peek_type(reply, &type, nullptr) > 0) {
            if (const char* path = nullptr; type == 'o' && sd_bus_message_read_basic(reply, 'o', &path) > 0 && path) {
                answer.path = path;
            } else if (std::uint32_t number = 0; type == 'u' && sd_bus_message_read_basic(reply, 'u', &number) > 0) {
                answer.number = number;
            }
        }
    }
    deliver(*awaited, std::move(answer));
    return 0;
}

void ListeningBus::process() {
    for (;;) {
        const int processed = sd_bus_process(bus_.get(), nullptr);
        if (processed > 0) {
            continue;
        }
        if (processed < 0 || sd_bus_is_open(bus_.get()) <= 0) {
            // The calls still awaited hear of the break first, then the owner through `lost_`.
            drop(true);
            if (lost_) {
                lost_();
            }
        }
        return;
    }
}

void ListeningBus::drop(bool answers) {
    // The table is emptied and the slots are let go before the connection, so no reply handler can
    // run for these calls once they are answered here.
    auto awaited = std::exchange(awaited_, {});
    for (auto& [raw, call] : awaited) {
        call->slot = sd_bus_slot_unref(call->slot);
    }
    bus_.reset();
    if (!answers) {
        return;
    }
    for (auto& [raw, call] : awaited) {
        Answer closed;
        closed.result = -ECONNRESET;
        closed.failure = "the session bus closed the connection";
        closed.isConnectionLost = true;
        deliver(*call, std::move(closed));
    }
}

void ListeningBus::serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        std::deque<std::function<void()>> jobs;
        {
            const std::lock_guard lock(jobsMutex_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) {
            job();
        }
        if (bus_) {
            process();
        }
        if (bus_) {
            // Writes out what the jobs queued, such as a message from `send`, before the idle
            // check below may close the connection.
            sd_bus_flush(bus_.get());
        }
        bool isIdle = false;
        {
            const std::lock_guard lock(jobsMutex_);
            isIdle = jobs_.empty();
        }
        // A job queued meanwhile keeps the connection open, as a `send` finding it closed would be
        // discarded. No call is awaited here, so `drop` has none to answer.
        if (bus_ && isIdle && awaited_.empty() && !(holdsSomething_ && holdsSomething_())) {
            drop(false);
        }
        std::vector<pollfd> fds{{wake_, POLLIN, 0}};
        int timeout = -1;
        if (bus_) {
            fds.push_back({sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0});
            std::uint64_t until = 0;
            if (sd_bus_get_timeout(bus_.get(), &until) > 0 && until != UINT64_MAX) {
                const std::uint64_t now = monotonicMicroseconds();
                // Rounded up to whole milliseconds: 1,500 µs left gives 2 ms, where 1 ms would
                // wake the loop before sd-bus has anything to do. Capped at a minute, after which
                // the time left is worked out again.
                timeout = until > now ? static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60'000))
                                      : 0;
            }
        }
        if (isIdle) {
            poll(fds.data(), fds.size(), timeout);
        }
        // Resets the eventfd, or the next poll would return at once. It is non-blocking, so this
        // also passes when the bus or the timeout ended the poll.
        std::uint64_t drained = 0;
        [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
    }
    drop(false);
}

} // namespace ov
