#pragma once

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>


namespace ov {

/// A bus connection for the desktop's services served on a thread of its own, so that an answer
/// that comes after its caller stopped waiting is still heard: sd-bus drops a reply that comes
/// after its call's limit, and a connection nobody reads hears nothing at all. Calls are sent from
/// any thread and waited for at most `busCallTimeoutMicroseconds`; one not answered by then is
/// still listened for (up to `lateAnswerMicroseconds`), and its answer, whatever it is, goes to the
/// call's late handler on the bus's thread.
///
/// The connection is opened at the first call and closed once its owner holds
/// nothing on it and no call is awaited (the desktop's services end what a closed connection
/// held); one that broke is opened again at the next call, and the owner hears of the loss.
/// Promises: every call gets exactly one answer (in time, or late to its handler), a call sent on a
/// connection that broke or closed meanwhile included; nothing throws. Handlers run without any
/// lock of the bus's held, so they may call `send`, never `call`.
class ListeningBus {
public:
    /// A method of a service, held by value: a call may go out after its caller stopped waiting.
    struct Method {
        std::string service;
        std::string path;
        std::string interface;
        std::string member;
    };
    /// One call's outcome.
    struct Answer {
        /// sd-bus's status: negative errno on failure, -ETIMEDOUT where no answer came in time.
        int result = 0;
        /// On success, the reply's first value where it is an object path or an unsigned number
        /// (a portal's request, a cookie). They are read on the bus's thread, which alone touches
        /// sd-bus's messages: a message let go elsewhere races with the bus's own bookkeeping.
        std::optional<std::string> path;
        std::optional<std::uint32_t> number;
        /// On failure, why in the bus's or the service's words.
        std::string failure;
        /// The bus itself could not be reached: the call was never sent.
        bool hasNoBus = false;
        /// The connection broke under the call: the service may never have seen it.
        bool isConnectionLost = false;
        /// The service took the call and gave no answer in time (or passed on that its own backend
        /// gave none).
        bool isUnanswered() const noexcept;
    };
    /// Appends a call's arguments; runs on the bus's thread and owns what it appends.
    using Arguments = std::function<int(sd_bus_message*)>;
    using LateAnswer = std::function<void(Answer)>;

    /// How long an unanswered call is still listened for.
    static constexpr std::uint64_t lateAnswerMicroseconds = 120'000'000;

    /// `holdsSomething` tells, on the bus's thread, whether the owner still holds anything on the
    /// connection; `lost` is told there when a connection broke and took what was held with it.
    /// `threadName` names the thread (at most 15 characters are kept).
    ListeningBus(std::optional<std::string> address, DefaultBus fallback, std::string threadName,
                 std::function<bool()> holdsSomething, std::function<void()> lost);
    ~ListeningBus();
    ListeningBus(const ListeningBus&) = delete;
    ListeningBus& operator=(const ListeningBus&) = delete;

    /// Calls `method` as a desktop's own programs do, without starting its service, and waits for
    /// its answer within the bus's limit. Never from the bus's thread (a handler).
    Answer call(Method method, Arguments arguments, LateAnswer late);
    /// Sends `method` on the connection now open and waits for nothing; where none is open (it
    /// closed, and took its holds with it) nothing is sent.
    void send(Method method, Arguments arguments);
    /// Closes the connection where the owner holds nothing on it and no call is awaited; called
    /// after the owner let go of something.
    void closeWhenIdle();

private:
    struct Awaited;
    void post(std::function<void()> job);
    void serve(const std::stop_token& stop);
    /// On the bus's thread: the connection, opened now if it is not; null with `failure` said.
    sd_bus* open(int& result, std::string& failure);
    /// On the bus's thread: sends an awaited call.
    void start(const std::shared_ptr<Awaited>& awaited, const Method& method, const Arguments& arguments);
    /// On the bus's thread: reads what came; a connection found broken is dropped and its owner told.
    void process();
    /// On the bus's thread: the connection closed; the calls still awaited on it answered as failed
    /// where `answers` is set.
    void drop(bool answers);
    static void deliver(Awaited& awaited, Answer answer);
    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);

    const std::optional<std::string> address_;
    const DefaultBus fallback_;
    const std::function<bool()> holdsSomething_;
    const std::function<void()> lost_;
    std::mutex jobsMutex_;
    std::deque<std::function<void()>> jobs_;
    int wake_ = -1;
    // The bus's thread's only.
    OwnedBus bus_;
    std::unordered_map<Awaited*, std::shared_ptr<Awaited>> awaited_;
    std::jthread thread_;
};

} // namespace ov
