/*
 * Passes a session's calls on to the hubs through the pointers the adapters hold, adding no state,
 * lock or error handling. Where the hub's method is awaitable, the adapter awaits it and finishes
 * when the hub does; where it is an ordinary call, a coroutine adapter makes the call and ends
 * with co_return. asio::awaitable starts lazily, so in both cases nothing reaches the hub until
 * the session awaits or spawns the returned object. The members that are not coroutines call
 * through at once.
 */
#include "application/assembly/SessionHubAdapters.h"

#include "application/devices/ComputerWake.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/DisplaySoundVolume.h"

namespace ov {

asio::awaitable<void> SessionPowerActivitiesAdapter::keepPanelAwake(bool wanted, InstallationID computer,
                                                                     std::optional<DisplaySleepCause> request,
                                                                     bool wentSilent, bool computerAsleep) {
    // Nothing here catches, so an exception from the hub's coroutine leaves through this co_await
    // and reaches whoever awaits the adapter.
    co_await activities_->keepPanelAwake(wanted, computer, request, wentSilent, computerAsleep);
}

asio::awaitable<void> SessionPowerActivitiesAdapter::forget(InstallationID computer) {
    co_await activities_->forget(computer);
}

// Goes to the hub's lightPanelCoalesced; the other calls of this adapter keep the same name on
// both sides.
asio::awaitable<void> SessionPowerActivitiesAdapter::lightPanel() { co_await activities_->lightPanelCoalesced(); }

asio::awaitable<void> SessionComputerWakeAdapter::forget(InstallationID computer) { co_await wake_->forget(computer); }

// An ordinary function: it answers without suspending, and the answer may be out of date by the
// time the session acts on it.
bool SessionComputerWakeAdapter::isCalling(InstallationID computer) const { return wake_->isCalling(computer); }

asio::awaitable<void> SessionComputerWakeAdapter::connected(InstallationID computer) {
    wake_->connected(computer);
    // The hub's method is an ordinary call, so this co_return is what makes the body a coroutine.
    // Without it the function would have to build an awaitable to return.
    co_return;
}

asio::awaitable<void> SessionComputerWakeAdapter::finish(InstallationID computer) {
    // The session's finish is the hub's pictureShown, so a search for either name alone misses
    // half of the path.
    wake_->pictureShown(computer);
    co_return;
}

asio::awaitable<void> SessionComputerWakeAdapter::reach(std::vector<PeerIPAddress> hosts) {
    // hosts lives in this coroutine's frame and is not read again, so it is moved on rather than
    // copied.
    co_await wake_->reach(std::move(hosts));
}

asio::awaitable<void> SessionComputerWakeAdapter::keep(InstallationID computer, ComputerWakeStatement statement,
                                                       std::vector<ComputerLink> seenAt) {
    co_await wake_->keep(computer, std::move(statement), std::move(seenAt));
}

asio::awaitable<void> SessionDesktopControlAdapter::release(InstallationID computer,
                                                            std::optional<ConnectionID> connection) {
    // An absent connection is passed on as it came; the hub decides what that means.
    hub_->release(computer, connection);
    co_return;
}

asio::awaitable<void> SessionDesktopControlAdapter::locked(InstallationID computer) {
    hub_->locked(computer);
    co_return;
}

asio::awaitable<void> SessionDesktopControlAdapter::request(bool active, InstallationID computer, std::string name,
                                                            ConnectionID connection,
                                                            std::optional<PeerIdentityKey> statedKey,
                                                            std::optional<PeerIdentityKey> provenKey, bool isLocked,
                                                            std::function<void(DesktopControlStatus)> tell) {
    // The two keys have the same type, so swapping them would still compile: the stated key goes
    // first, the proven one second.
    co_await hub_->request(active, computer, std::move(name), connection, std::move(statedKey), std::move(provenKey),
                           isLocked, std::move(tell));
}

void SessionDesktopControlAdapter::post(std::vector<DesktopInputEvent> events, InstallationID computer,
                                        ConnectionID connection) {
    // Not a coroutine, so the events are handed over before post returns, and successive calls
    // from one thread reach the hub in the order they were made.
    hub_->post(std::move(events), computer, connection);
}

void SessionSoundVolumeAdapter::request(const SoundVolume& volume) { volume_->request(volume); }

asio::awaitable<void> SessionMicrophoneHubAdapter::withdraw(InstallationID computer) {
    hub_->withdraw(computer);
    co_return;
}

asio::awaitable<void> SessionMicrophoneHubAdapter::ask(InstallationID computer) { co_await hub_->ask(computer); }

asio::awaitable<void> SessionMicrophoneHubAdapter::listen(std::shared_ptr<MicrophoneSender> sender,
                                                          InstallationID computer, bool away) {
    hub_->listen(std::move(sender), computer, away);
    co_return;
}

asio::awaitable<void> SessionMicrophoneHubAdapter::setAway(std::shared_ptr<MicrophoneSender> sender, bool away) {
    // No InstallationID goes along here, so the sender alone tells the hub which stream is meant.
    hub_->setAway(std::move(sender), away);
    co_return;
}

asio::awaitable<void> SessionCameraHubAdapter::withdraw(InstallationID computer) {
    hub_->withdraw(computer);
    co_return;
}

asio::awaitable<void> SessionCameraHubAdapter::ask(InstallationID computer) { co_await hub_->ask(computer); }

asio::awaitable<void> SessionCameraHubAdapter::listen(std::shared_ptr<CameraSender> sender, InstallationID computer,
                                                      std::shared_ptr<LogSink> log) {
    hub_->listen(std::move(sender), computer, std::move(log));
    co_return;
}

DisplayMicrophoneAvailability SessionMicrophoneHubAdapter::microphoneAvailability() const { return hub_->availability(); }

bool SessionMicrophoneHubAdapter::microphoneHoldsPictures() const {
    // True for exactly one prompt state; any other state, including one added later, reads as
    // false.
    return hub_->prompt() == PermissionPromptState::holdingPictures;
}

std::optional<DisplayCameraAvailability> SessionCameraHubAdapter::cameraAvailability() const {
    // The result is optional, so a caller has to handle an absent value, while the microphone's
    // counterpart gives a plain one.
    return hub_->availability();
}

asio::awaitable<void> SessionCameraHubAdapter::request(CameraFormat format, InstallationID computer) {
    hub_->request(format, computer);
    co_return;
}

asio::awaitable<void> SessionCameraHubAdapter::requestPicture(InstallationID computer) {
    hub_->requestPicture(computer);
    co_return;
}

bool SessionCameraHubAdapter::cameraHoldsPictures() const {
    return hub_->prompt() == PermissionPromptState::holdingPictures;
}

} // namespace ov
