/*
 * Turns sound server events into a stream of facts about the default output, and sends volume
 * changes the other way. A loop thread runs the callbacks: a ready context subscribes to events,
 * and each event starts a fresh query of the server and then of its default sink, which ends in
 * `publish`. The constructor blocks until the first such chain ends or the connection fails. Two
 * locks divide the state: the loop's lock covers the connection and what the callbacks keep, while
 * `mutex` covers the latest facts and the feeders shared with `outputUpdates`.
 */
#include "sound/PulseSoundOutputMonitor.h"

#include "sound/PulseLoop.h"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace ov::sound {

namespace {

// A property the sink does not carry arrives as null and counts as no match, so callers need no
// checks of their own.
bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// The first match wins, so the order of the tests matters. A headset on the bluetooth bus is
// `bluetooth`, although its form factor would also match the headphone test; a headset on the usb
// bus is `headphones`, because that test comes before the one for usb.
SoundOutputClass classOf(const pa_sink_info& info) {
    const char* bus = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_BUS);
    const char* formFactor = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    const char* port = info.active_port != nullptr ? info.active_port->name : nullptr;
    if (contains(bus, "bluetooth")) {
        return SoundOutputClass::bluetooth;
    }
    if (contains(port, "headphone") || contains(formFactor, "headphone") || contains(formFactor, "headset")) {
        return SoundOutputClass::headphones;
    }
    if (contains(port, "hdmi") || contains(port, "displayport") || contains(formFactor, "tv")) {
        return SoundOutputClass::displayCable;
    }
    if (contains(bus, "usb")) {
        return SoundOutputClass::usb;
    }
    if (contains(formFactor, "internal") || contains(port, "speaker")) {
        return SoundOutputClass::builtIn;
    }
    return SoundOutputClass::other;
}

} // namespace

struct PulseSoundOutputMonitor::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    /// Ends the connection and the loop, whether or not they ever ran (a start that failed too).
    ~State() {
        if (loop == nullptr) {
            return;
        }
        {
            // Callbacks are detached before the disconnect, which changes the context's state and
            // would otherwise call `contextChanged` during destruction. The lock's scope ends
            // before the stop below, since stopping joins the loop thread and would deadlock with
            // the lock held.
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
        // The loop thread has ended by now, so no `publish` can follow the closing of the feeders.
        const std::lock_guard lock(mutex);
        for (const auto& feeder : feeders) {
            feeder.close();
        }
    }

    PulseSoundSettings settings;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // Playback-thread state.
    std::string defaultSink;
    std::uint8_t channels = 2;
    // Set once the first read has ended, with facts, without a sink or by a failed connection; the
    // constructor waits for it.
    bool hasRead = false;

    std::mutex mutex; // guards the two below against `outputUpdates` on other threads
    std::optional<SoundOutput> latest;
    std::vector<AsyncQueue<SoundOutput>::Feeder> feeders;

    // An empty `latest` equals no output, so the first result always goes out. Feeders whose queue
    // has closed are dropped during the push, so an unchanged output leaves them in the list until
    // the next change.
    void publish(const SoundOutput& output) {
        std::lock_guard lock(mutex);
        if (latest == output) {
            return;
        }
        latest = output;
        std::erase_if(feeders, [&](const auto& feeder) { return feeder.push(output) == QueuePush::closed; });
    }

    void readDefault() {
        // Releasing the operation gives up this reference without cancelling the request; the
        // callback still runs.
        if (pa_operation* op = pa_context_get_server_info(context, &State::serverRead, this)) {
            pa_operation_unref(op);
        }
    }

    static void contextChanged(pa_context* c, void* self) {
        auto* state = static_cast<State*>(self);
        const pa_context_state_t now = pa_context_get_state(c);
        if (now == PA_CONTEXT_READY) {
            // Subscribing goes before the first read, so a change made while that read is under
            // way brings an event and another read.
            pa_context_set_subscribe_callback(c, &State::changed, state);
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
            state->readDefault();
        } else if (!PA_CONTEXT_IS_GOOD(now)) {
            // An earlier read tells a lost server from one that was never reached. In the second
            // case nothing is published, and setting `hasRead` below releases the constructor,
            // which then finds the bad context state and throws.
            if (state->hasRead) {
                if (state->settings.log) {
                    state->settings.log->warning(LogCategory::sound, "The sound server went away; no sound output is followed");
                }
                state->publish(SoundOutput::none());
            }
            state->hasRead = true;
        }
        pa_threaded_mainloop_signal(state->loop, 0);
    }

    // The event's details are ignored: a change to any sink rereads the default one, and `publish`
    // drops the result if nothing differs.
    static void changed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        static_cast<State*>(self)->readDefault();
    }

    static void serverRead(pa_context* c, const pa_server_info* info, void* self) {
        auto* state = static_cast<State*>(self);
        if (info == nullptr || info->default_sink_name == nullptr || *info->default_sink_name == '\0') {
            // With the name cleared, `setVolume` does nothing until a default sink is known again.
            state->defaultSink.clear();
            state->finishRead(SoundOutput::none());
            return;
        }
        state->defaultSink = info->default_sink_name;
        if (pa_operation* op = pa_context_get_sink_info_by_name(c, info->default_sink_name, &State::sinkRead, self)) {
            pa_operation_unref(op);
        }
    }

    static void sinkRead(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* state = static_cast<State*>(self);
        if (eol < 0) {
            state->finishRead(SoundOutput::none()); // the default sink vanished while it was read
            return;
        }
        // A successful lookup calls back once with the sink and once more with a positive `eol` to
        // end the list. The second call carries no facts.
        if (info == nullptr || eol > 0) {
            return;
        }
        SoundOutputFacts facts;
        facts.identity.deviceUID = info->name != nullptr ? info->name : "";
        if (info->active_port != nullptr) {
            for (std::uint32_t i = 0; i < info->n_ports; ++i) {
                if (info->ports[i] == info->active_port) {
                    facts.identity.dataSource = i;
                }
            }
        }
        facts.outputClass = classOf(*info);
        facts.latency = TimeSpan::microseconds(static_cast<std::int64_t>(std::max(info->latency, info->configured_latency)));
        // The channels are averaged into one volume. Half of `PA_VOLUME_NORM` gives a slider level
        // of 0.5 but a linear level of 0.125, about -18 dB, because the server's scale is cubic.
        // Zero volume has no finite decibel value and becomes -144, and a sink amplified above
        // normal volume still reads 1.0 on the slider.
        const pa_volume_t volume = pa_cvolume_avg(&info->volume);
        const double decibels = pa_sw_volume_to_dB(volume);
        facts.level = SoundLevel(pa_sw_volume_to_linear(volume), std::isfinite(decibels) ? decibels : -144.0);
        facts.isMuted = info->mute != 0;
        facts.sliderLevel = std::min(1.0, static_cast<double>(volume) / PA_VOLUME_NORM);
        facts.canSetLevel = true;
        facts.canSetMute = true;
        // Kept for `setVolume`, which needs a channel count to build its volume.
        state->channels = info->volume.channels > 0 ? info->volume.channels : 2;
        state->finishRead(SoundOutput::output(std::move(facts)));
    }

    void finishRead(const SoundOutput& output) {
        publish(output);
        hasRead = true;
        pa_threaded_mainloop_signal(loop, 0);
    }
};

PulseSoundOutputMonitor::PulseSoundOutputMonitor(PulseSoundSettings settings) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.settings = std::move(settings);
    state.loop = pa_threaded_mainloop_new();
    if (state.loop == nullptr) {
        throw std::runtime_error("the sound output thread could not be made");
    }
    pa_threaded_mainloop_set_name(state.loop, "Sound output");
    state.context = pa_context_new(pa_threaded_mainloop_get_api(state.loop), state.settings.applicationName.c_str());
    // This value stands if the context could not be made, so that case reaches the throw below as
    // well.
    int error = PA_ERR_INTERNAL;
    if (state.context != nullptr) {
        // Set before connecting, so that no change of state is missed. The loop starts after this,
        // which is why the setup needs no lock.
        pa_context_set_state_callback(state.context, &State::contextChanged, &state);
        error = pa_context_connect(state.context, state.settings.server ? state.settings.server->c_str() : nullptr,
                                   PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
                    ? pa_context_errno(state.context)
                    : 0;
    }
    if (error == 0 && pa_threaded_mainloop_start(state.loop) < 0) {
        error = PA_ERR_INTERNAL;
    }
    if (error == 0) {
        PulseLoopLock lock(state.loop);
        // Waiting releases the lock so that the callbacks can run. The condition is tested again
        // after each wake because `contextChanged` also signals for intermediate states such as
        // connecting.
        while (!state.hasRead) {
            pa_threaded_mainloop_wait(state.loop);
        }
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(state.context))) {
            error = pa_context_errno(state.context);
        }
    }
    if (error != 0) {
        const std::string reason = pa_strerror(error != 0 ? error : PA_ERR_UNKNOWN);
        state_.reset();
        throw std::runtime_error(reason);
    }
}

// The state ends the connection and the loop.
PulseSoundOutputMonitor::~PulseSoundOutputMonitor() = default;

AsyncQueue<SoundOutput> PulseSoundOutputMonitor::outputUpdates() {
    AsyncQueue<SoundOutput> updates(StreamBuffering::bufferingNewest(16));
    // Pushing the latest facts and adding the feeder under one lock keeps `publish` from running
    // in between, so a new stream neither misses a change nor gets one twice.
    std::lock_guard lock(state_->mutex);
    if (state_->latest) {
        updates.push(*state_->latest);
    }
    state_->feeders.push_back(updates.feeder());
    return updates;
}

// Nothing is published from here: the server's sink event leads to a new read, and that brings the
// new level to the streams. Without a known default sink or a ready connection the request is
// dropped, not kept for later.
void PulseSoundOutputMonitor::setVolume(const SoundVolume& volume) {
    State& state = *state_;
    PulseLoopLock lock(state.loop);
    if (state.defaultSink.empty() || pa_context_get_state(state.context) != PA_CONTEXT_READY) {
        return;
    }
    pa_cvolume levels;
    // All channels get the same value, so a left-right balance is evened out. A scalar of 0.5
    // becomes 32768 of the normal 65536.
    pa_cvolume_set(&levels, state.channels, static_cast<pa_volume_t>(std::lround(volume.scalar() * PA_VOLUME_NORM)));
    if (pa_operation* op = pa_context_set_sink_volume_by_name(state.context, state.defaultSink.c_str(), &levels, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
    // Mute is a separate switch on the sink, so it is sent on each call; an unmuted volume also
    // lifts an earlier mute.
    if (pa_operation* op =
            pa_context_set_sink_mute_by_name(state.context, state.defaultSink.c_str(), volume.isMuted() ? 1 : 0, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
}

} // namespace ov::sound
