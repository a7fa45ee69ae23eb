/*
 * Brings up a PulseAudio connection on a threaded loop in two steps: one call creates and starts
 * it, the other blocks until it is ready or has failed.
 */
#include "sound/PulseLoop.h"

#include "sound/PulseSoundSettings.h"

#include <pulse/error.h>

namespace ov::sound {

int startPulseContext(const PulseSoundSettings& settings, const char* name, pa_context_notify_cb_t changed,
                      void* userdata, pa_threaded_mainloop*& loop, pa_context*& context) {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) {
        return PA_ERR_INTERNAL;
    }
    pa_threaded_mainloop_set_name(loop, name);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), settings.applicationName.c_str());
    if (context == nullptr) {
        return PA_ERR_INTERNAL;
    }
    pa_context_set_state_callback(context, changed, userdata);
    if (pa_context_connect(context, settings.server ? settings.server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        return pulseContextError(context);
    }
    // Started last: until here no loop thread exists, so the calls above need no lock.
    if (pa_threaded_mainloop_start(loop) < 0) {
        return PA_ERR_INTERNAL;
    }
    return 0;
}

int awaitPulseContext(pa_threaded_mainloop* loop, pa_context* context) {
    for (;;) {
        // Checked before each wait, since the state may already be final and no further signal
        // would come. The state callback must signal the loop, or the wait does not end.
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            return 0;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return pulseContextError(context);
        }
        pa_threaded_mainloop_wait(loop);
    }
}

} // namespace ov::sound
