#pragma once

#include "application/account/DisplayAccountSetup.h"
#include "application/services/SnapshotFacade.h"
#include "application/settings/GeneralSettingsSnapshot.h"
#include "application/settings/PermissionsSettingsSnapshot.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ov {

class SystemSettingsOpener;

/// What the Display account's set-up page is drawn from.
struct DisplayAccountSetupSnapshot {
    bool isChecked = false;
    std::vector<DisplayAccountBlocker> blockers;
    std::optional<bool> diskEncryptionOn;
    std::optional<OldDisplayAccount> oldAccount;
    std::vector<DisplayAccountChange> changes;
    std::set<DisplayAccountChange> appliedChanges;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    bool isReading = false;
    /// A set-up runs (a stop does not make this page busy).
    bool isBusy = false;
    std::optional<DisplayAccountSetupOutcome> outcome;
    bool offersWhenOpened = false;
    bool canMoveToInstalledPlace = false;

    bool canSetUp() const noexcept {
        return isChecked && blockers.empty() && !isBusy && !(outcome && outcome->isRestarting());
    }
    friend bool operator==(const DisplayAccountSetupSnapshot&, const DisplayAccountSetupSnapshot&) = default;
};

/// The set-up page's intents.
class DisplayAccountSetupFacade : public ScreenFacade<DisplayAccountSetupSnapshot> {
public:
    virtual asio::awaitable<void> setUp(PrivilegedPrompt prompt) = 0;
    virtual asio::awaitable<void> turnOffDiskEncryption() = 0;
    virtual asio::awaitable<void> openUsersAndGroups() = 0;
    virtual asio::awaitable<void> moveToInstalledPlace() = 0;
    virtual asio::awaitable<void> useWhenOpenedInstead() = 0;
    virtual asio::awaitable<void> tryAgain() = 0;
};

/// The set-up page's facade over the controller: every published state becomes a snapshot, and
/// intents go to the controller, the onboarding and the desktop's settings. Lives on the
/// controller's executor (the main queue).
class LiveDisplayAccountSetupFacade final : public DisplayAccountSetupFacade,
                                            public std::enable_shared_from_this<LiveDisplayAccountSetupFacade> {
public:
    /// What the page asks of the onboarding.
    struct Onboarding {
        std::function<asio::awaitable<void>()> moveToInstalledPlace;
        std::function<asio::awaitable<void>()> useWhenOpenedInstead;
    };

    /// Publishes the controller's current state and follows it from then on.
    static std::shared_ptr<LiveDisplayAccountSetupFacade> make(asio::any_io_executor main,
                                                               std::shared_ptr<DisplayAccountSetup> setup,
                                                               Onboarding onboarding,
                                                               std::shared_ptr<SystemSettingsOpener> systemSettings,
                                                               bool canMoveToInstalledPlace);
    LiveDisplayAccountSetupFacade(asio::any_io_executor main, std::shared_ptr<DisplayAccountSetup> setup, Onboarding onboarding,
                                  std::shared_ptr<SystemSettingsOpener> systemSettings, bool canMoveToInstalledPlace);

    static DisplayAccountSetupSnapshot snapshot(const DisplayAccountSetupState& state, bool canMoveToInstalledPlace);

    const DisplayAccountSetupSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<DisplayAccountSetupSnapshot> snapshots() const override { return published_.publisher(); }
    /// Returns at once; the controller handles it afterwards.
    void appeared() override;
    asio::awaitable<void> setUp(PrivilegedPrompt prompt) override;
    asio::awaitable<void> turnOffDiskEncryption() override;
    asio::awaitable<void> openUsersAndGroups() override;
    asio::awaitable<void> moveToInstalledPlace() override;
    asio::awaitable<void> useWhenOpenedInstead() override;
    /// Returns once the facts were read again.
    asio::awaitable<void> tryAgain() override;

private:
    void follow();

    asio::any_io_executor main_;
    std::shared_ptr<DisplayAccountSetup> setup_;
    Onboarding onboarding_;
    std::shared_ptr<SystemSettingsOpener> systemSettings_;
    bool canMoveToInstalledPlace_;
    PublishedSnapshot<DisplayAccountSetupSnapshot> published_;
    std::optional<Task<void>> observation_;
};

/// The General settings' Display account section, for an ordinary account with a controller or
/// for the Display account itself.
class GeneralDisplayAccount {
public:
    static GeneralDisplayAccount owner(std::shared_ptr<DisplayAccountSetup> setup) { return GeneralDisplayAccount(std::move(setup)); }
    static GeneralDisplayAccount session() { return GeneralDisplayAccount(nullptr); }

    DisplayAccountSection section() const;
    /// Whether the Display account's own autostart entry holds the ordinary login item off.
    bool holdsOpenAtLogin() const;

private:
    explicit GeneralDisplayAccount(std::shared_ptr<DisplayAccountSetup> setup) : setup_(std::move(setup)) {}
    std::shared_ptr<DisplayAccountSetup> setup_;
};

} // namespace ov
