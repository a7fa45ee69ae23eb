#include "sound/PulseMicrophonePresence.h"

#include "sound/PulseLoop.h"

#include <pulse/pulseaudio.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::sound {

struct PulseMicrophonePresence::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    /// Ends the connection and the loop, whether or not they ever ran (a start that failed too).
    ~State() {
        if (loop != nullptr) {
            {
                PulseLoopLock lock(loop);
                if (context != nullptr) {
                    pa_context_set_state_callback(context, nullptr, nullptr);
                    pa_context_set_subscribe_callback(context, nullptr, nullptr);
                    pa_context_disconnect(context);
                    pa_context_unref(context);
                    context = nullptr;
                }
            }
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
        }
        const std::lock_guard lock(mutex);
        for (const auto& feeder : feeders) {
            feeder.close();
        }
    }

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool hasRead = false; // on the loop's thread, or under its lock

    std::mutex mutex; // guards the two below against `presenceUpdates` on other threads
    std::optional<bool> latest;
    std::vector<AsyncQueue<bool>::Feeder> feeders;

    void publish(bool present) {
        {
            const std::lock_guard lock(mutex);
            if (latest != present) {
                latest = present;
                std::erase_if(feeders, [&](const auto& feeder) { return feeder.push(present) == QueuePush::closed; });
            }
        }
        hasRead = true;
        pa_threaded_mainloop_signal(loop, 0);
    }

    void read() {
        if (pa_operation* op = pa_context_get_server_info(context, &State::serverRead, this)) {
            pa_operation_unref(op);
        }
    }

    static void contextChanged(pa_context* c, void* self) {
        auto* state = static_cast<State*>(self);
        const pa_context_state_t now = pa_context_get_state(c);
        if (now == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(c, &State::changed, state);
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
            state->read();
        } else if (!PA_CONTEXT_IS_GOOD(now)) {
            // Gone, or never reached: no microphone can be captured from it.
            state->publish(false);
        }
        pa_threaded_mainloop_signal(state->loop, 0);
    }

    static void changed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        static_cast<State*>(self)->read();
    }

    static void serverRead(pa_context* c, const pa_server_info* info, void* self) {
        auto* state = static_cast<State*>(self);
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
        if (info == nullptr || eol > 0) {
            return;
        }
        state->publish(info->monitor_of_sink == PA_INVALID_INDEX);
    }
};

PulseMicrophonePresence::PulseMicrophonePresence(PulseSoundSettings settings) : state_(std::make_unique<State>()) {
    State& state = *state_;
    int error = startPulseContext(settings, "Microphone presence", &State::contextChanged, &state, state.loop,
                                  state.context);
    if (error == 0) {
        PulseLoopLock lock(state.loop);
        while (!state.hasRead) {
            pa_threaded_mainloop_wait(state.loop);
        }
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(state.context))) {
            error = pulseContextError(state.context);
        }
    }
    if (error != 0) {
        state_.reset();
        throw std::runtime_error(pa_strerror(error));
    }
}

// The state ends the connection and the loop.
PulseMicrophonePresence::~PulseMicrophonePresence() = default;

AsyncQueue<bool> PulseMicrophonePresence::presenceUpdates() {
    AsyncQueue<bool> updates(StreamBuffering::bufferingNewest(1));
    const std::lock_guard lock(state_->mutex);
    if (state_->latest) {
        updates.push(*state_->latest);
    }
    state_->feeders.push_back(updates.feeder());
    return updates;
}

} // namespace ov::sound
