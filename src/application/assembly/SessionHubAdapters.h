/*
 * Declares six adapters, each implementing one abstract session-side interface on top of one hub.
 * A session holds the interface and calls it; the adapter turns the call into one on the hub it
 * was built with. Methods that return an awaitable do nothing until the result is awaited or
 * spawned, while the plain ones act during the call. The adapters share nothing with one another
 * except a hub that is given to more than one of them.
 */
#pragma once

#include "application/session/SessionNeighbours.h"
#include "application/stage/StageFacade.h"

#include <memory>

namespace ov {

// Forward declarations are enough here, because a shared_ptr can be stored, moved and destroyed
// without the complete type. Calling into a hub needs it, which is why those bodies stand in the
// .cpp file; moving one inline would pull the hub's header in here.
class ComputerWake;
class DesktopControlHub;
class DisplayCameraHub;
class DisplayMicrophoneHub;
class DisplaySoundVolume;
class DisplayPowerActivities;

/// The display-wide hubs as one session reaches them. Each adapter only forwards: the hubs are
/// actors of their own and every call hops onto them. Each adapter keeps its hub: every session's
/// tasks call through it on their strands, and may outlast the assembly that made it.

class SessionPowerActivitiesAdapter final : public SessionPowerActivities {
public:
    // The pointer must not be null: the methods dereference it without a check.
    explicit SessionPowerActivitiesAdapter(std::shared_ptr<DisplayPowerActivities> activities)
        : activities_(std::move(activities)) {}
    asio::awaitable<void> keepPanelAwake(bool wanted, InstallationID computer, std::optional<DisplaySleepCause> request,
                                         bool wentSilent, bool computerAsleep) override;
    // The wake adapter has a forget of its own. Neither adapter calls the other, so each has to be
    // told separately.
    asio::awaitable<void> forget(InstallationID computer) override;
    asio::awaitable<void> lightPanel() override;

private:
    std::shared_ptr<DisplayPowerActivities> activities_;
};

class SessionComputerWakeAdapter final : public SessionComputerWake {
public:
    explicit SessionComputerWakeAdapter(std::shared_ptr<ComputerWake> wake) : wake_(std::move(wake)) {}
    asio::awaitable<void> forget(InstallationID computer) override;
    bool isCalling(InstallationID computer) const override;
    asio::awaitable<void> connected(InstallationID computer) override;
    /// The computer's picture shows: its call ends as answered.
    asio::awaitable<void> finish(InstallationID computer) override;
    // Taken by value because a lazily started coroutine may run after the caller's expression has
    // ended, when a reference parameter could already dangle. Keep this for new awaitable methods.
    asio::awaitable<void> reach(std::vector<PeerIPAddress> hosts) override;
    asio::awaitable<void> keep(InstallationID computer, ComputerWakeStatement statement,
                               std::vector<ComputerLink> seenAt) override;

private:
    std::shared_ptr<ComputerWake> wake_;
};

/// Desktop control as the hub serves it, with the key the computer stated and the one it proved.
class SessionDesktopControlAdapter final : public SessionDesktopControl {
public:
    explicit SessionDesktopControlAdapter(std::shared_ptr<DesktopControlHub> hub) : hub_(std::move(hub)) {}
    // Without a connection the call names only the computer.
    asio::awaitable<void> release(InstallationID computer, std::optional<ConnectionID> connection) override;
    asio::awaitable<void> locked(InstallationID computer) override;
    asio::awaitable<void> request(bool active, InstallationID computer, std::string name, ConnectionID connection,
                                  std::optional<PeerIdentityKey> statedKey, std::optional<PeerIdentityKey> provenKey,
                                  bool isLocked, std::function<void(DesktopControlStatus)> tell) override;
    // The one call of this class that is not awaitable, so the caller gets no completion to wait
    // for.
    void post(std::vector<DesktopInputEvent> events, InstallationID computer, ConnectionID connection) override;

private:
    std::shared_ptr<DesktopControlHub> hub_;
};

class SessionSoundVolumeAdapter final : public SessionSoundVolume {
public:
    explicit SessionSoundVolumeAdapter(std::shared_ptr<DisplaySoundVolume> volume) : volume_(std::move(volume)) {}
    // A reference is enough here: the function is not a coroutine, so its body ends before the
    // caller goes on.
    void request(const SoundVolume& volume) override;

private:
    std::shared_ptr<DisplaySoundVolume> volume_;
};

// Shares withdraw, ask and listen with the camera adapter, though listen takes different
// arguments; setAway exists only here.
class SessionMicrophoneHubAdapter final : public SessionMicrophoneHub {
public:
    explicit SessionMicrophoneHubAdapter(std::shared_ptr<DisplayMicrophoneHub> hub) : hub_(std::move(hub)) {}
    asio::awaitable<void> withdraw(InstallationID computer) override;
    asio::awaitable<void> ask(InstallationID computer) override;
    asio::awaitable<void> listen(std::shared_ptr<MicrophoneSender> sender, InstallationID computer, bool away) override;
    asio::awaitable<void> setAway(std::shared_ptr<MicrophoneSender> sender, bool away) override;
    // This and the next query are const and not awaitable, so they can be used in a plain
    // condition.
    DisplayMicrophoneAvailability microphoneAvailability() const override;
    bool microphoneHoldsPictures() const override;

private:
    std::shared_ptr<DisplayMicrophoneHub> hub_;
};

// Beyond the calls it shares with the microphone adapter, this one passes on requests for a format
// and for a picture.
class SessionCameraHubAdapter final : public SessionCameraHub {
public:
    explicit SessionCameraHubAdapter(std::shared_ptr<DisplayCameraHub> hub) : hub_(std::move(hub)) {}
    asio::awaitable<void> withdraw(InstallationID computer) override;
    asio::awaitable<void> ask(InstallationID computer) override;
    asio::awaitable<void> listen(std::shared_ptr<CameraSender> sender, InstallationID computer,
                                 std::shared_ptr<LogSink> log) override;
    std::optional<DisplayCameraAvailability> cameraAvailability() const override;
    bool cameraHoldsPictures() const override;
    asio::awaitable<void> request(CameraFormat format, InstallationID computer) override;
    asio::awaitable<void> requestPicture(InstallationID computer) override;

private:
    std::shared_ptr<DisplayCameraHub> hub_;
};

} // namespace ov
