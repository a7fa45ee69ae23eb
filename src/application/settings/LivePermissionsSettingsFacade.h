#pragma once

#include "application/devices/AccessibilityTrust.h"
#include "application/devices/DesktopControlApprovals.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/LinkLocalMonitor.h"
#include "application/files/DisplayFileSharing.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "application/settings/PermissionsSettingsFacade.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "ports/sound/MicrophonePorts.h"

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What the display role gives the Permissions tab; each service may be absent.
struct DisplayPermissionInputs {
    std::shared_ptr<AccessibilityTrust> desktopControl;
    std::shared_ptr<DisplayFileSharing> files;
    std::shared_ptr<DisplayCameraHub> camera;
    std::shared_ptr<DisplayMicrophoneHub> microphone;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    /// Keeps the computers allowed to control the desktop, with or without desktop control now;
    /// none: no list and nothing to forget.
    std::shared_ptr<DesktopControlApprovals> desktopControlApprovals;
    /// Why input cannot be posted on this desktop; absent where it can.
    std::optional<DesktopInputGap> desktopInputGap;
    /// This account's login name, which the cure for a camera it may not open names; empty where
    /// none is known.
    std::string accountName;
    /// Whether there is a microphone at all; none: the microphone's row says only its permission.
    std::shared_ptr<MicrophonePresence> microphonePresence;
};

/// The Permissions settings tab: whether the program holds what its features need (desktop control,
/// file sharing, camera, microphone, Local Network access) and whether the links carry their IPv6
/// link-local addresses. Unlike the other settings tabs it builds its snapshot in one step that
/// never waits, from values it keeps: the few that need a wait (the desktop-control permission and
/// its allowed computers, the file-sharing setting, the system's Local Network answer) are read
/// first and stored, and each such read ends with a publication, so the last finished read wins.
/// While the tab is shown it reads the desktop-control permission, the allowed computers and the
/// file-sharing setting again once a second, so a yes given on the stage shows within a second.
///
/// The computer role's screen-recording and accessibility controls and the Display account set-up
/// are not part of this program, so those parts of the snapshot stay absent.
///
/// Threads: every member is called on `executor` (a strand); made with `make`; the observation and
/// poll tasks hold it weakly and end with it. It writes no log line.
class LivePermissionsSettingsFacade final : public PermissionsSettingsFacade,
                                            public std::enable_shared_from_this<LivePermissionsSettingsFacade> {
public:
    struct Parts {
        /// None outside the display role.
        std::optional<DisplayPermissionInputs> display;
        SettingsController& settings;
        std::shared_ptr<ClockService> clock;
        std::shared_ptr<LinkLocalMonitor> linkLocal;
        PermissionService& permissions;
        /// The system's Local Network answer, read once during assembly.
        LocalNetworkAccess localNetwork = LocalNetworkAccess::notRequired;
        /// A new stream of the waiting screen's progress at each call: the Local Network evidence.
        std::function<AsyncQueue<OnboardingWaitingProgress>()> evidence;
        SystemSettingsOpener& systemSettings;
        SystemEventSource& systemEvents;
        ProductAnalytics& analytics;
        std::function<asio::awaitable<void>()> relaunchApplication;
    };

    static std::shared_ptr<LivePermissionsSettingsFacade> make(asio::any_io_executor executor, Parts parts);
    ~LivePermissionsSettingsFacade() override;

    /// Follows its streams and returns once the first display reload has published.
    asio::awaitable<void> start();

    const PermissionsSettingsSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<PermissionsSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    void appeared() override;
    void disappeared() override;
    asio::awaitable<void> requestScreenRecording() override;
    asio::awaitable<void> requestAccessibility() override;
    asio::awaitable<void> requestDesktopControl() override;
    asio::awaitable<void> requestCamera() override;
    asio::awaitable<void> requestMicrophone() override;
    asio::awaitable<void> setSharesFiles(bool sharesFiles) override;
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override;
    asio::awaitable<void> relaunchApp() override;
    asio::awaitable<void> repairLinkLocalAddresses(PrivilegedPrompt prompt) override;
    asio::awaitable<void> forgetDesktopControlComputer(PeerIdentityKey computer) override;

    static constexpr TimeSpan pollInterval = TimeSpan::seconds(1);

private:
    LivePermissionsSettingsFacade(asio::any_io_executor executor, Parts parts);

    /// Builds the snapshot from what is kept; never waits.
    void publish();
    /// Reads the desktop-control permission and the file-sharing setting, then publishes.
    asio::awaitable<void> refresh();
    asio::awaitable<void> readDisplayValues();
    asio::awaitable<void> returnedToApp();
    void watchDisplay();
    /// Runs `work` to its end, then a display reload.
    template <class Work>
    asio::awaitable<void> workThenRefresh(Work work);

    const asio::any_io_executor executor_;
    Parts parts_;
    PublishedSnapshot<PermissionsSettingsSnapshot> published_;
    LocalNetworkAccess systemLocalNetwork_;
    LocalNetworkEvidence localNetworkEvidence_;
    bool isVisible_ = false;
    std::optional<AccessibilityPermission> desktopControl_;
    std::optional<std::vector<DesktopControlApproval>> desktopControlComputers_;
    std::optional<bool> sharesFiles_;
    std::optional<bool> hasMicrophone_;
    std::vector<Task<void>> observations_;
    Task<void> displayWatch_;
};

} // namespace ov
