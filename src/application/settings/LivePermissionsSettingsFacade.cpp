/*
 * Builds the snapshot of a permissions tab from stored readings and from sources asked at the
 * moment of publishing. Streams, system events, a poll while the tab is visible and finished
 * intents all lead to publish, either directly or through refresh, which first reads the display's
 * values again. The display part and several sources are optional, and an absent one leaves its
 * values empty or its intent without effect. The object must be owned by a shared pointer before
 * start or an intent runs, since tasks take weak or strong pointers to it.
 */
#include "application/settings/LivePermissionsSettingsFacade.h"

#include "application/settings/SettingsFacadeTasks.h"
#include "core/settings/SettingsCatalog.h"

#include <system_error>

namespace ov {

using settingsfacade::follow;
using settingsfacade::runToEnd;
using settingsfacade::nothing;

std::shared_ptr<LivePermissionsSettingsFacade> LivePermissionsSettingsFacade::make(asio::any_io_executor executor,
                                                                                   Parts parts) {
    return std::shared_ptr<LivePermissionsSettingsFacade>(
        new LivePermissionsSettingsFacade(std::move(executor), std::move(parts)));
}

// The lambda and the last initialiser read the member parts_, not the parameter, which has been
// moved from by then. Members are initialised in declaration order, so parts_ must stay declared
// before published_ and systemLocalNetwork_.
LivePermissionsSettingsFacade::LivePermissionsSettingsFacade(asio::any_io_executor executor, Parts parts)
    : executor_(std::move(executor)), parts_(std::move(parts)), published_([this] {
          // The first snapshot has no display part even in the display role: nothing was read yet.
          PermissionsSettingsSnapshot first;
          first.localNetwork = parts_.localNetwork;
          first.linkLocal = parts_.linkLocal ? parts_.linkLocal->status() : LinkLocalStatus::initial();
          return first;
      }()),
      systemLocalNetwork_(parts_.localNetwork) {}

// The watch holds the facade weakly, but its loop does not end when the facade is gone; cancelling
// the sleep is what stops it.
LivePermissionsSettingsFacade::~LivePermissionsSettingsFacade() { displayWatch_.cancel(); }

// Rebuilds the whole snapshot without suspending. Desktop control, its computers, file sharing,
// microphone presence and the network readings come from members, so whoever changes one of those
// must store it before calling this. Link-local status, camera availability and device permissions
// are asked for here.
void LivePermissionsSettingsFacade::publish() {
    PermissionsSettingsSnapshot snapshot;
    // The system's last answer and the evidence from the waiting progress are kept apart, so
    // either can be renewed without losing the other.
    snapshot.localNetwork = judgedLocalNetwork(systemLocalNetwork_, localNetworkEvidence_);
    if (const auto& display = parts_.display) {
        DisplayPermissions shown;
        shown.desktopControl = desktopControl_;
        shown.desktopControlComputers = desktopControlComputers_;
        shown.desktopInputGap = display->desktopInputGap;
        shown.accountName = display->accountName;
        shown.sharesFiles = sharesFiles_;
        if (display->camera) {
            // Linux asks nothing where no camera exists, so its permission reads as granted: the
            // camera's own state says whether there is one.
            const auto availability = display->camera->availability();
            // Only a known noCamera overrides the permission. An availability not yet known falls
            // through to it, unlike the microphone below, where unknown counts as no device.
            shown.camera = availability && availability->kind == DisplayCameraAvailability::Kind::noCamera
                               ? DeviceGrant::noDevice
                               : deviceGrant(display->camera->currentPermission());
        }
        if (display->microphone) {
            // Likewise the microphone's permission: the sound server says whether there is one. A
            // presence not known (no server followed, or no answer yet) is no microphone to lend, never
            // one allowed.
            shown.microphone = hasMicrophone_ != true ? DeviceGrant::noDevice
                                                      : deviceGrant(display->microphone->currentPermission());
        }
        shown.settingsApp = display->settingsApp;
        snapshot.display = shown;
    }
    snapshot.linkLocal = parts_.linkLocal ? parts_.linkLocal->status() : LinkLocalStatus::initial();
    published_.setValue(std::move(snapshot));
}

// Fills the members only; nothing shows until publish runs. Other work can run at each wait, and a
// publish in between shows whatever is stored so far, so refresh publishes once more when all
// reads are done.
asio::awaitable<void> LivePermissionsSettingsFacade::readDisplayValues() {
    const auto& display = parts_.display;
    if (!display) {
        co_return;
    }
    if (display->desktopControl) {
        desktopControl_ = co_await display->desktopControl->read();
    } else {
        // A missing control clears the value, so the snapshot shows it as absent and not as an
        // older answer.
        desktopControl_.reset();
    }
    if (display->desktopControlApprovals) {
        desktopControlComputers_ = co_await display->desktopControlApprovals->approvedComputers();
    } else {
        desktopControlComputers_.reset();
    }
    if (display->files) {
        sharesFiles_ = co_await parts_.settings.value(SettingsCatalog::sharesFilesWithComputers());
    }
}

// Without a display part the read returns at once, yet the publish still picks up the current
// link-local status.
asio::awaitable<void> LivePermissionsSettingsFacade::refresh() {
    co_await readDisplayValues();
    publish();
}

// Call once, as each call would add another set of followers. They are set up before the first
// read, so a change that arrives during that read is still followed. The call returns when the
// first read has been published.
asio::awaitable<void> LivePermissionsSettingsFacade::start() {
    // The tasks are stored in the facade itself, so strong pointers in them would form a cycle.
    const std::weak_ptr<LivePermissionsSettingsFacade> weak = weak_from_this();
    // Ignores the delivered value, because publish asks the link-local monitor and the camera for
    // their current state. Being generic, it serves both streams.
    const auto published = [](LivePermissionsSettingsFacade& facade, const auto&) -> asio::awaitable<void> {
        facade.publish();
        co_return;
    };
    if (parts_.linkLocal) {
        observations_.push_back(follow(executor_, weak, parts_.linkLocal->statuses(), published));
    }
    if (parts_.display && parts_.display->camera) {
        // A camera plugged in or pulled out changes its row.
        observations_.push_back(follow(executor_, weak, parts_.display->camera->availabilityUpdates(), published));
    }
    if (parts_.display && parts_.display->microphonePresence) {
        // A microphone plugged in or pulled out changes its row.
        observations_.push_back(follow(executor_, weak, parts_.display->microphonePresence->presenceUpdates(),
                                       [](LivePermissionsSettingsFacade& facade, const bool& present) -> asio::awaitable<void> {
                                           // Stored, unlike the camera's availability, because
                                           // publish takes the presence from this member.
                                           facade.hasMicrophone_ = present;
                                           facade.publish();
                                           co_return;
                                       }));
    }
    // Needs the full refresh: the snapshot shows the stored setting, not the delivered flag, and
    // only readDisplayValues reads that setting.
    if (parts_.display && parts_.display->files) {
        observations_.push_back(follow(executor_, weak, parts_.display->files->sharingState().stream(),
                                       [](LivePermissionsSettingsFacade& facade, const bool&) { return facade.refresh(); }));
    }
    if (parts_.evidence) {
        // Confirmation holds for the life of one stream.
        observations_.push_back(follow(executor_, weak, parts_.evidence(),
                                       [sofar = LocalNetworkEvidence{}](LivePermissionsSettingsFacade& facade,
                                                                        const OnboardingWaitingProgress& progress) mutable
                                       -> asio::awaitable<void> {
                                           // Each step builds on the one before, so the running
                                           // value lives in the handler and the member receives a
                                           // copy for publish.
                                           sofar = LocalNetworkEvidence::after(sofar, progress);
                                           facade.localNetworkEvidence_ = sofar;
                                           facade.publish();
                                           co_return;
                                       }));
    }
    observations_.push_back(follow(executor_, weak, parts_.systemEvents.events(),
                                   [](LivePermissionsSettingsFacade& facade, const SystemEvent& event) -> asio::awaitable<void> {
                                       if (std::holds_alternative<SystemEvent::AppBecameActive>(event.value)) {
                                           co_await facade.returnedToApp();
                                       }
                                   }));
    co_await refresh();
}

// Asks the system again about local network access, which refresh alone does not do. The answer
// must be stored first, because the publish at the end of refresh judges by it.
asio::awaitable<void> LivePermissionsSettingsFacade::returnedToApp() {
    systemLocalNetwork_ = co_await parts_.permissions.localNetworkAccess();
    co_await refresh();
}

// Every call is reported to analytics, but only the first since the tab was last hidden starts the
// watch. A repeated call therefore does not restart the polling.
void LivePermissionsSettingsFacade::appeared() {
    parts_.analytics.screenAppeared(AnalyticsScreen::settings(SettingsTab::permissions));
    if (isVisible_) {
        return;
    }
    isVisible_ = true;
    watchDisplay();
}

// Drops the old watch before starting another. The new one refreshes at once, then sleeps for the
// interval after each refresh has ended: with an interval of 2 s and a refresh of 0.5 s, refreshes
// would start 2.5 s apart. Without a display part there is nothing to poll.
void LivePermissionsSettingsFacade::watchDisplay() {
    displayWatch_ = Task<void>();
    if (!parts_.display) {
        return;
    }
    // The clock is captured by itself so that the task can sleep without holding the facade.
    displayWatch_ = spawnTask(executor_, [weak = weak_from_this(), clock = parts_.clock]() -> asio::awaitable<void> {
        if (auto facade = weak.lock()) {
            co_await facade->refresh();
        }
        for (;;) {
            try {
                co_await clock->sleep(clock->now() + pollInterval);
            } catch (const std::system_error&) {
                // A cancelled asio wait is reported as a system_error; here it ends the watch
                // quietly instead of leaving the task as an exception.
                co_return;
            }
            if (auto facade = weak.lock()) {
                co_await facade->refresh();
            }
        }
    });
}

void LivePermissionsSettingsFacade::disappeared() {
    if (!isVisible_) {
        return;
    }
    isVisible_ = false;
    // Letting go of the task ends the polling; the next appearance starts a new one with an
    // immediate refresh.
    displayWatch_ = Task<void>();
}

// The strong pointer keeps the facade alive through both the work and the refresh, so the snapshot
// shows the result before the caller's wait ends. The lambda is mutable because the work may
// change its own captures.
template <class Work>
asio::awaitable<void> LivePermissionsSettingsFacade::workThenRefresh(Work work) {
    auto whole = [self = shared_from_this(), work = std::move(work)]() mutable -> asio::awaitable<void> {
        co_await work(*self);
        co_await self->refresh();
    };
    return runToEnd(executor_, std::move(whole));
}

// Completes without doing anything, as does the accessibility request; openSystemSettings sends
// those two panes here, so neither opens a pane.
asio::awaitable<void> LivePermissionsSettingsFacade::requestScreenRecording() { co_return; }

asio::awaitable<void> LivePermissionsSettingsFacade::requestAccessibility() { co_return; }

asio::awaitable<void> LivePermissionsSettingsFacade::requestDesktopControl() {
    // Reloads also when there was nothing to ask.
    return workThenRefresh([](LivePermissionsSettingsFacade& facade) -> asio::awaitable<void> {
        if (facade.parts_.display && facade.parts_.display->desktopControl) {
            co_await facade.parts_.display->desktopControl->request();
        }
    });
}

// Returns without a refresh when there is no approvals source. That check also lets the lambda use
// both pointers unchecked. The key is moved into the lambda because it must last until the
// forgetting is done.
asio::awaitable<void> LivePermissionsSettingsFacade::forgetDesktopControlComputer(PeerIdentityKey computer) {
    if (!parts_.display || !parts_.display->desktopControlApprovals) {
        return nothing();
    }
    return workThenRefresh(
        [computer = std::move(computer)](LivePermissionsSettingsFacade& facade) -> asio::awaitable<void> {
            co_await facade.parts_.display->desktopControlApprovals->forget(computer);
        });
}

// Returns without waiting for the answer, which may depend on the user. The task holds its own
// copy of the hub pointer and only a weak one to the facade, so an open question does not keep the
// facade alive. The row is refreshed after the answer if the facade still exists.
asio::awaitable<void> LivePermissionsSettingsFacade::requestCamera() {
    if (parts_.display && parts_.display->camera) {
        spawnTask(executor_, [weak = weak_from_this(), hub = parts_.display->camera]() -> asio::awaitable<void> {
            co_await hub->ask(std::nullopt);
            if (auto facade = weak.lock()) {
                co_await facade->refresh();
            }
        }).release();
    }
    co_return;
}

// Works like the camera request. A granted permission alone does not change the row from noDevice:
// the presence stream must also have reported a microphone.
asio::awaitable<void> LivePermissionsSettingsFacade::requestMicrophone() {
    if (parts_.display && parts_.display->microphone) {
        spawnTask(executor_, [weak = weak_from_this(), hub = parts_.display->microphone]() -> asio::awaitable<void> {
            co_await hub->ask(std::nullopt);
            if (auto facade = weak.lock()) {
                co_await facade->refresh();
            }
        }).release();
    }
    co_return;
}

// Writes the same setting that readDisplayValues reads, so the refresh shows the value the
// settings hold and not the one asked for.
asio::awaitable<void> LivePermissionsSettingsFacade::setSharesFiles(bool sharesFiles) {
    if (!parts_.display || !parts_.display->files) {
        return nothing();
    }
    // File sharing follows the setting itself; its sharing stream reloads once more.
    return workThenRefresh([sharesFiles](LivePermissionsSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.settings.set(sharesFiles, SettingsCatalog::sharesFilesWithComputers());
    });
}

// No refresh follows the opening of a pane. What the user changes there is picked up when the app
// becomes active again and returnedToApp runs.
asio::awaitable<void> LivePermissionsSettingsFacade::openSystemSettings(SystemSettingsPane pane) {
    switch (pane) {
    case SystemSettingsPane::screenRecordingPrivacy:
        return requestScreenRecording();
    case SystemSettingsPane::accessibilityPrivacy:
        // Without an accessibility control: the desktop-control row asks through its own intent.
        return requestAccessibility();
    default:
        break;
    }
    auto open = [self = shared_from_this(), pane]() -> asio::awaitable<void> {
        co_await self->parts_.systemSettings.open(pane);
    };
    return runToEnd(executor_, std::move(open));
}

// The callback is optional; when it is empty the intent completes without effect.
asio::awaitable<void> LivePermissionsSettingsFacade::relaunchApp() {
    auto relaunch = [self = shared_from_this()]() -> asio::awaitable<void> {
        if (self->parts_.relaunchApplication) {
            co_await self->parts_.relaunchApplication();
        }
    };
    return runToEnd(executor_, std::move(relaunch));
}

asio::awaitable<void> LivePermissionsSettingsFacade::repairLinkLocalAddresses(PrivilegedPrompt prompt) {
    // The monitor's status stream publishes the repair's progress and outcome.
    auto repair = [self = shared_from_this(), prompt = std::move(prompt)]() -> asio::awaitable<void> {
        if (self->parts_.linkLocal) {
            co_await self->parts_.linkLocal->repair(prompt);
        }
    };
    return runToEnd(executor_, std::move(repair));
}

} // namespace ov
