/*
 * Follows the sound server's default source from a PulseAudio loop thread and reduces it to one
 * yes or no. A ready connection subscribes to changes and starts a read, which asks for the
 * server's default source, then for that source's details, and ends in `publish`. A lost or
 * refused connection publishes no and arms a timer that connects anew. The loop's lock covers the
 * connection state, while a separate mutex covers the latest answer and the feeders, which readers
 * on other threads reach.
 */
#include "sound/PulseMicrophonePresence.h"

#include "sound/PulseLoop.h"

#include <pulse/pulseaudio.h>

#include <chrono>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::sound {

// Its address is handed to the PulseAudio callbacks as user data, so it must not move or be copied
// while the loop lives.
struct PulseMicrophonePresence::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    /// Ends the connection, the pending retry and the loop, whether or not they ever ran.
    ~State() {
        if (loop != nullptr) {
            {
                // The loop's thread may be running callbacks, so the timer and context go under
                // its lock. The lock must be released again before the stop, which waits for that
                // thread to end.
                PulseLoopLock lock(loop);
                if (retry != nullptr) {
                    api()->time_free(retry);
                    retry = nullptr;
                }
                dropContext();
            }
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
        }
        // The thread is gone by now, so no answer can be pushed after the streams are closed.
        const std::lock_guard lock(mutex);
        for (const auto& feeder : feeders) {
            feeder.close();
        }
    }

    PulseSoundSettings settings;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Made at the first failure and re-armed at later ones, so there is one timer at most.
    pa_time_event* retry = nullptr;
    // On the loop's thread, or under its lock.
    bool hasRead = false;
    /// The last connection was ready: its loss is said once, and so is the return after it.
    bool wasReady = false;
    bool saidLost = false;

    std::mutex mutex; // guards the two below against `presenceUpdates` on other threads
    std::optional<bool> latest;
    std::vector<AsyncQueue<bool>::Feeder> feeders;

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

    // Runs on the loop's thread or under its lock. Only a change is pushed: answers yes, yes, no
    // push twice. The first answer is pushed even when it is no, because an empty `latest` differs
    // from both values.
    void publish(bool present) {
        {
            const std::lock_guard lock(mutex);
            if (latest != present) {
                latest = present;
                // Pushing also finds the streams whose reader has gone, and their feeders are
                // dropped here.
                std::erase_if(feeders, [&](const auto& feeder) { return feeder.push(present) == QueuePush::closed; });
            }
        }
        // Set for repeated answers too; the constructor waits for this flag.
        hasRead = true;
        pa_threaded_mainloop_signal(loop, 0);
    }

    void dropContext() {
        if (context != nullptr) {
            // Callbacks are cleared first: disconnecting ends the context, and `contextChanged`
            // would take that for a lost server and arm another retry.
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }

    /// A fresh connection in place of the last one; a refusal at once is a server not there.
    void connect() {
        dropContext();
        context = pa_context_new(api(), settings.applicationName.c_str());
        if (context == nullptr) {
            unreachable(PA_ERR_INTERNAL);
            return;
        }
        pa_context_set_state_callback(context, &State::contextChanged, this);
        if (pa_context_connect(context, settings.server ? settings.server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0) {
            // The failed context is kept for now, as its error is read from it; the next `connect`
            // drops it.
            unreachable(pulseContextError(context));
        }
    }

    /// The server went away or cannot be reached: no microphone can be captured from it now, and
    /// it is asked again after a while, as a restarted server comes back under its address.
    void unreachable(int error) {
        // The message depends on `wasReady`, so it must be built before the flags below change.
        // Later failed retries stay silent until a connection is ready again.
        if (!saidLost && settings.log) {
            settings.log->warning(LogCategory::sound,
                                  std::string(wasReady ? "The sound server went away"
                                                       : "The sound server cannot be reached") +
                                      " (" + pa_strerror(error) + "); the microphone row says none until it answers");
        }
        saidLost = true;
        wasReady = false;
        publish(false);
        timeval due{};
        // 1000 ms times 1000 gives 1,000,000 µs, one second from now.
        pa_timeval_add(pa_gettimeofday(&due), static_cast<pa_usec_t>(retryAfter.count()) * PA_USEC_PER_MSEC);
        if (retry != nullptr) {
            api()->time_restart(retry, &due);
        } else {
            retry = api()->time_new(api(), &due, &State::retried, this);
        }
    }

    static void retried(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        // Timer callbacks run on the loop's thread with its lock held, so `connect` needs no lock
        // of its own. The old context is replaced here, not from within its own state callback.
        static_cast<State*>(self)->connect();
    }

    void read() {
        if (pa_operation* op = pa_context_get_server_info(context, &State::serverRead, this)) {
            // Gives up only our reference to the operation; the reply still arrives at the
            // callback.
            pa_operation_unref(op);
        }
    }

    static void contextChanged(pa_context* c, void* self) {
        auto* state = static_cast<State*>(self);
        // Ignores a context that is no longer the current one.
        if (c != state->context) {
            return;
        }
        const pa_context_state_t now = pa_context_get_state(c);
        if (now == PA_CONTEXT_READY) {
            if (state->saidLost && state->settings.log) {
                state->settings.log->info(LogCategory::sound, "The sound server answers again; the microphone is followed");
            }
            state->saidLost = false;
            state->wasReady = true;
            // Subscribing comes before the first read, so a change that happens during the read
            // brings another event and another read.
            pa_context_set_subscribe_callback(c, &State::changed, state);
            // Server events cover a new default source; source events cover sources that appear,
            // vanish or change.
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
            state->read();
        } else if (!PA_CONTEXT_IS_GOOD(now)) {
            state->unreachable(pulseContextError(c));
        }
        pa_threaded_mainloop_signal(state->loop, 0);
    }

    static void changed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        // The event's details are not used: whatever changed, the default source is looked up
        // afresh.
        static_cast<State*>(self)->read();
    }

    static void serverRead(pa_context* c, const pa_server_info* info, void* self) {
        auto* state = static_cast<State*>(self);
        // A failed request or a server without a default source both read as no microphone.
        if (info == nullptr || info->default_source_name == nullptr || *info->default_source_name == '\0') {
            state->publish(false);
            return;
        }
        if (pa_operation* op = pa_context_get_source_info_by_name(c, info->default_source_name, &State::sourceRead, self)) {
            pa_operation_unref(op);
        } else {
            state->publish(false);
        }
    }

    static void sourceRead(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* state = static_cast<State*>(self);
        if (eol < 0) {
            state->publish(false); // the default source vanished while it was read
            return;
        }
        // One lookup calls this with the source and then once more with a positive `eol` to mark
        // the end; that last call carries no answer.
        if (info == nullptr || eol > 0) {
            return;
        }
        // A monitor carries the index of its output here, for example 3, and so publishes no; a
        // real input has the invalid index.
        state->publish(info->monitor_of_sink == PA_INVALID_INDEX);
    }
};

PulseMicrophonePresence::PulseMicrophonePresence(PulseSoundSettings settings) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.settings = std::move(settings);
    state.loop = pa_threaded_mainloop_new();
    if (state.loop == nullptr) {
        state_.reset();
        throw std::runtime_error("the microphone presence thread could not be made");
    }
    pa_threaded_mainloop_set_name(state.loop, "Microphone presence");
    {
        PulseLoopLock lock(state.loop);
        // The loop is not running yet. If connecting fails at once, the answer is published here,
        // and the wait below finds `hasRead` already set.
        state.connect();
    }
    if (pa_threaded_mainloop_start(state.loop) < 0) {
        state_.reset();
        throw std::runtime_error("the microphone presence thread could not be started");
    }
    // The first answer, whatever it is (no server reads as no microphone), before the first reader.
    PulseLoopLock lock(state.loop);
    // State changes signal the loop as well, so the flag is tested after each wake. Waiting
    // releases the lock, which lets the callbacks run.
    while (!state.hasRead) {
        pa_threaded_mainloop_wait(state.loop);
    }
}

// The state ends the connection and the loop.
PulseMicrophonePresence::~PulseMicrophonePresence() = default;

AsyncQueue<bool> PulseMicrophonePresence::presenceUpdates() {
    // Room for one answer: a slow reader finds the newest and misses those in between.
    AsyncQueue<bool> updates(StreamBuffering::bufferingNewest(1));
    // Giving the latest answer and registering the feeder happen under one lock, so no change can
    // slip in between and be missed.
    const std::lock_guard lock(state_->mutex);
    if (state_->latest) {
        updates.push(*state_->latest);
    }
    state_->feeders.push_back(updates.feeder());
    return updates;
}

} // namespace ov::sound
