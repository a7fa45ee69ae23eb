#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "application/stage/PermissionPromptState.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Broadcast.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace ov {

/// The system's permission prompt for one device (camera or microphone) as its hub sees it: who
/// waits for the answer, the one request in flight, and the prompt state the stage shows.
///
/// Promises: at most one request to the system at a time, and the computers that asked while it
/// was open are answered by it; the state is `shown` while the request is open and a consent
/// source or nobody is waiting, `holdingPictures` while computers wait for it, and `none` otherwise
/// and for good once stopped. Used on its hub's strand only.
class DevicePermissionPrompt {
public:
    /// What one `ask` settled: the permission now, and whether it is the answer to a prompt shown
    /// for this call (rather than one already decided).
    template <class Permission>
    struct Answer {
        Permission permission;
        bool isPromptAnswer = false;
    };

    /// `holdsConnections` tells whether a computer's connection waits for the permission.
    explicit DevicePermissionPrompt(std::function<bool()> holdsConnections)
        : holdsConnections_(std::move(holdsConnections)),
          state_(Broadcast<PermissionPromptState>::withLatest(PermissionPromptState::none,
                                                              StreamBuffering::bufferingNewest(1))) {}

    PermissionPromptState state() const { return *state_.latest(); }
    AsyncQueue<PermissionPromptState> updates() { return state_.makeStream(); }
    bool isAsking() const { return isAsking_; }

    /// A consent source decides over the device: its prompt never holds pictures back.
    void followConsent() { hasConsent_ = true; }
    void withdraw(InstallationID computer) {
        askers_.erase(computer);
        publish();
    }
    void stop() {
        isStopped_ = true;
        publish();
    }

    void publish() {
        auto state = PermissionPromptState::none;
        if (!isStopped_ && isAsking_) {
            if (hasConsent_) {
                state = PermissionPromptState::shown;
            } else {
                state = askers_.empty() && !holdsConnections_() ? PermissionPromptState::shown
                                                                : PermissionPromptState::holdingPictures;
            }
        }
        state_.publishIfChanged(state);
    }

    /// Settles the permission for `computer` (or for held connections when none): `now` when it is
    /// decided, else the answer of the system's prompt that `request()` shows. None while another
    /// call's prompt is open: that prompt's answer serves this call too.
    template <class Permission, class Request>
    asio::awaitable<std::optional<Answer<Permission>>> ask(std::optional<InstallationID> computer, Permission now,
                                                          Request request, LogSink& log, LogCategory category,
                                                          std::string_view device) {
        if (computer && now == Permission::notDetermined) {
            askers_.insert(*computer);
            publish();
        }
        if (isAsking_) {
            co_return std::nullopt;
        }
        if (now != Permission::notDetermined) {
            co_return Answer<Permission>{now, false};
        }
        isAsking_ = true;
        publish();
        log.info(category, "asking the system for the " + std::string(device));
        const Permission answer = co_await request();
        isAsking_ = false;
        askers_.clear();
        publish();
        log.info(category, "the system's " + std::string(device) + " prompt was answered: " + std::string(toToken(answer)));
        co_return Answer<Permission>{answer, true};
    }

private:
    const std::function<bool()> holdsConnections_;
    Broadcast<PermissionPromptState> state_;
    std::unordered_set<InstallationID> askers_;
    bool isAsking_ = false;
    bool hasConsent_ = false;
    bool isStopped_ = false;
};

/// Records the answer to a prompt the user saw, granted or denied, as `event(outcome)`; an answer
/// that was decided already, or left the permission undecided, records nothing.
template <class Outcome, class Permission, class Event>
void reportPromptAnswer(const DevicePermissionPrompt::Answer<Permission>& answer, const DeviceAnalytics& analytics,
                        Event event) {
    if (answer.isPromptAnswer && answer.permission != Permission::notDetermined && analytics) {
        analytics(event(answer.permission == Permission::granted ? Outcome::granted : Outcome::denied));
    }
}

} // namespace ov
