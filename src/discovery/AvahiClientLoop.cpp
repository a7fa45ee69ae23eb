#include "discovery/AvahiClientLoop.h"

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>
#include <pthread.h>

namespace ov {

namespace {

/// Linux keeps at most 15 characters of a thread's name.
constexpr std::size_t threadNameLimit = 15;

struct Naming {
    const AvahiPoll* api;
    std::string name;
};

void nameThread(AvahiTimeout* timeout, void* context) {
    auto* naming = static_cast<Naming*>(context);
    ::pthread_setname_np(::pthread_self(), naming->name.c_str());
    naming->api->timeout_free(timeout);
    delete naming;
}

} // namespace

struct AvahiClientLoop::Callbacks {
    static void clientStateChanged(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiClientLoop*>(context);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            return;
        }
        const bool lost = state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING;
        if (self->changed_) {
            self->changed_(lost ? Change::daemonLost : Change::hostNameChanging);
        }
        // Also called from inside the making of a client, which is not the current one yet.
        if (state != AVAHI_CLIENT_FAILURE || client != self->client_) {
            return;
        }
        avahi_client_free(client);
        self->client_ = nullptr;
        self->connect();
    }
};

AvahiClientLoop::Lock::Lock(AvahiThreadedPoll* poll) : poll_(poll) {
    avahi_threaded_poll_lock(poll_);
}

AvahiClientLoop::Lock::~Lock() {
    avahi_threaded_poll_unlock(poll_);
}

AvahiClientLoop::AvahiClientLoop(std::string threadName, Changed changed)
    : changed_(std::move(changed)) {
    poll_ = avahi_threaded_poll_new();
    if (poll_ == nullptr) {
        return;
    }
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    if (!threadName.empty()) {
        struct timeval now {};
        auto* naming = new Naming{api, threadName.substr(0, threadNameLimit)};
        if (api->timeout_new(api, avahi_elapse_time(&now, 0, 0), &nameThread, naming) == nullptr) {
            delete naming;
        }
    }
    connect();
    isRunning_ = avahi_threaded_poll_start(poll_) == 0;
}

AvahiClientLoop::~AvahiClientLoop() {
    if (poll_ == nullptr) {
        return;
    }
    stop();
    if (client_ != nullptr) {
        avahi_client_free(client_);
    }
    // Frees a naming timeout that never ran with the poll's other watches.
    avahi_threaded_poll_free(poll_);
}

void AvahiClientLoop::connect() {
    // Without failing: the client waits for a daemon that is not there yet. When the bus itself is
    // missing there is no client; the next use tries again.
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL,
                               &Callbacks::clientStateChanged, this, &error);
}

AvahiClient* AvahiClientLoop::runningClient() {
    if (poll_ == nullptr) {
        return nullptr;
    }
    if (client_ == nullptr) {
        connect();
    }
    if (client_ == nullptr || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) {
        return nullptr;
    }
    return client_;
}

void AvahiClientLoop::stop() {
    if (poll_ != nullptr && isRunning_) {
        avahi_threaded_poll_stop(poll_);
        isRunning_ = false;
    }
}

} // namespace ov
