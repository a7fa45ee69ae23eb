#pragma once

#include "application/services/ProductAnalytics.h"
#include "application/services/RoleSettings.h"
#include "application/settings/KnownDisplay.h"
#include "application/settings/OpenAtLoginState.h"
#include "core/analytics/QualityAnalytics.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"
#include "ports/store/PeerRecordStore.h"
#include "ports/system/SystemPorts.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// The one way the settings pages, onboarding and the program itself read and change settings:
/// global values through the role's typed settings, per-display values at the display's own
/// addresses, the live changes running sessions must follow, the two resets, forgetting a display
/// and its arrangement, the login item and the move into the installed place.
///
/// Every write goes through `RoleSettings`, which checks that the running role owns the setting and
/// that the value is valid; a refused or unchanged write records nothing and pushes nothing. In the
/// display role every per-display setting belongs to the computer role, so per-display writes come
/// back `notOwnedByThisRole`. Reads never check the owner, and a stored value that cannot be read or
/// is out of range reads as the default.
///
/// Threads: an actor. The login-item state and the hand-over task are touched only on its strand;
/// the other operations keep no state of their own and run on the caller's executor. No operation
/// is atomic across its store, peer-record and propagation calls, and none throws. The stores,
/// services, target, analytics front and log must outlive the controller.
class SettingsController final : public Actor, public SettingsDiagnosticsSource {
public:
    struct Ports {
        SettingsStore& store;
        PeerRecordStore& peerRecords;
        LoginItemService& loginItems;
        /// None: no move is ever offered.
        ApplicationMover* applicationMover = nullptr;
        SettingsPropagationTarget& propagation;
        LiveSettingsTarget& live;
        /// None: no display is ever known (the display program).
        KnownDisplaysSource* displays = nullptr;
        ProductAnalytics& analytics;
        LogSink& log;
        /// What a reset of every setting also takes back that no setting holds (the computers
        /// allowed to control the desktop), awaited after the stored values were reset; none:
        /// nothing else is kept. A reset of the Advanced defaults leaves it.
        std::function<asio::awaitable<void>()> alsoResetAll;
    };

    SettingsController(const asio::any_io_executor& executor, Role role, Ports ports);
    ~SettingsController();

    Role role() const noexcept { return role_; }
    /// The records of remembered peers, read by the settings pages.
    PeerRecordStore& peerRecords() const noexcept { return peerRecords_; }
    /// Every address written or removed through the store from now on; callable from any thread.
    AsyncQueue<SettingAddress> changes() { return roleSettings_.changes(); }

    // MARK: Values

    template <SettingValue Value>
    asio::awaitable<Value> value(const SettingDefinition<Value, GlobalSettingScope>& definition) {
        return roleSettings_.value(definition);
    }

    /// The display's own value; the default when nothing valid is stored for it.
    template <SettingValue Value>
    asio::awaitable<Value> value(const SettingDefinition<Value, DisplaySettingScope>& definition, InstallationID display) {
        co_return definition.resolve(co_await store_.value<Value>(definition.address(display)));
    }

    /// The quality chosen for the display on that link; recommended when none is stored.
    asio::awaitable<QualityChoice> qualityChoice(InstallationID display, LinkKind link);
    asio::awaitable<AdvancedOverrides> advancedOverrides(InstallationID display);

    template <SettingValue Value>
    asio::awaitable<SettingWriteOutcome> set(Value newValue, const SettingDefinition<Value, GlobalSettingScope>& definition) {
        return roleSettings_.set(std::move(newValue), definition);
    }

    /// Writes the display's own value; an applied change is told to analytics and, when running
    /// sessions follow the key, pushed to them whatever the setting's change timing.
    template <SettingValue Value>
    asio::awaitable<SettingWriteOutcome> set(Value newValue, const SettingDefinition<Value, DisplaySettingScope>& definition,
                                             InstallationID display) {
        const auto outcome = co_await roleSettings_.write(newValue, definition, definition.address(display));
        if (!outcome.isApplied()) {
            co_return outcome;
        }
        analytics_.settingChanged(definition, newValue);
        auto change = co_await displayChange(definition.key, display);
        if (change) {
            co_await propagation_.apply(std::move(*change));
        }
        co_return outcome;
    }

    /// The live change running sessions need after the display's value of `key` changed, carrying
    /// the display's current values; none for keys the sessions take through other operations.
    asio::awaitable<std::optional<RunningSessionSettingChange>> displayChange(SettingKey key, InstallationID display);

    // MARK: Per-display choices that reach other displays

    asio::awaitable<SettingWriteOutcome> setScaleOption(ScaleOption option, InstallationID display);
    /// `screenless`: when the display turns to mirroring, the display whose screen it shows unless
    /// its mirror screen already names one.
    asio::awaitable<SettingWriteOutcome> chooseScreenUse(ScreenUse use, InstallationID display,
                                                         std::optional<InstallationID> screenless);
    /// Every display mirroring `display`, directly or through another mirror, goes back to
    /// extended; true when any did.
    asio::awaitable<bool> setExtended(InstallationID shownOn);
    asio::awaitable<SettingWriteOutcome> chooseMirrorScreen(MirrorMember member, MirrorMemberKind kind,
                                                            InstallationID display);
    asio::awaitable<SettingWriteOutcome> chooseMirrorMaster(MirrorMember member, MirrorMemberKind kind,
                                                            std::vector<InstallationID> displays);
    asio::awaitable<SettingWriteOutcome> chooseQuality(QualityChoice choice, InstallationID display, LinkKind link,
                                                       std::optional<QualityLevel> recommendation,
                                                       QualityChangeCause cause);

    // MARK: Resets and forgetting

    asio::awaitable<void> forgetRememberedArrangement(InstallationID display);
    /// The display role resets the global Advanced defaults (the display is ignored); the computer
    /// role resets that display's nine Advanced values, or nothing without a display.
    asio::awaitable<void> resetAdvanced(std::optional<InstallationID> display);
    /// A reset of every setting also brings the login item back to the default (on), and hands
    /// the reset to `Ports::alsoResetAll`.
    asio::awaitable<void> reset(SettingsReset which);
    /// Everything kept about one display: its settings, its record; mirrors of it go back to extended.
    asio::awaitable<void> forgetDisplay(InstallationID display);

    // MARK: Values chosen before any display was known

    /// In the computer role with a known-displays source, once in the controller's life: hands the
    /// waiting values to the first display that becomes known.
    void start();
    /// Whether `start` made its watch (for tests).
    asio::awaitable<bool> isWatchingDisplays();

    // MARK: Open at login and the move into the installed place

    asio::awaitable<OpenAtLoginState> openAtLogin();
    /// Brings the login item in line with `wanted` (the setting's value just written or read).
    /// Afterwards the setting says what the login item does, so a change that failed leaves the
    /// setting as the item is (unless the item is held off or kept on).
    asio::awaitable<OpenAtLoginState> applyLoginItem(bool wanted);
    /// The login item as it stands, which the setting comes to say: the program's start changes no
    /// login item (an entry the person turned off in their desktop's tools stays off), it only
    /// follows it.
    asio::awaitable<OpenAtLoginState> followLoginItem();
    asio::awaitable<OpenAtLoginState> moveToInstalledPlace();
    /// Keeps the login item on, whatever the setting says, while `keep` holds.
    asio::awaitable<void> keepOpenAtLogin(bool keep);
    /// Holds the login item off, whatever the setting says, while `held` holds; wins over keep.
    asio::awaitable<void> holdOpenAtLogin(bool held);

    // MARK: Diagnostics

    /// The role's settings; in the computer role, then the per-display Connection and Advanced
    /// values of every remembered display, keyed "<key>@<display's name or UUID>".
    asio::awaitable<std::vector<DiagnosticsField>> diagnosticsFields() override;

private:
    asio::awaitable<OpenAtLoginStatus> shownStatus(LoginItemStatus status);
    OpenAtLoginState attachIssue(OpenAtLoginStatus shown);
    asio::awaitable<OpenAtLoginState> openAtLoginOnStrand();
    asio::awaitable<OpenAtLoginState> applyLoginItemOnStrand(bool wanted);
    asio::awaitable<void> storeWhatTheLoginItemSays(LoginItemStatus status);
    asio::awaitable<OpenAtLoginState> moveOnStrand();
    asio::awaitable<void> handOverWaitingValues(InstallationID display);
    template <SettingValue Value>
    asio::awaitable<std::optional<SettingKey>> handOver(const SettingDefinition<Value, DisplaySettingScope>& definition,
                                                        InstallationID display);
    template <SettingValue Value>
    asio::awaitable<void> appendField(std::vector<DiagnosticsField>& fields,
                                      const SettingDefinition<Value, DisplaySettingScope>& definition,
                                      const PeerRecord& record);
    asio::awaitable<void> showOnDisplay(InstallationID other, InstallationID unlessNamedBy);
    asio::awaitable<void> joinShownOnDisplay(InstallationID display);

    const Role role_;
    SettingsStore& store_;
    RoleSettings roleSettings_;
    PeerRecordStore& peerRecords_;
    LoginItemService& loginItems_;
    ApplicationMover* const applicationMover_;
    SettingsPropagationTarget& propagation_;
    KnownDisplaysSource* const displays_;
    ProductAnalytics& analytics_;
    LogSink& log_;
    const std::function<asio::awaitable<void>()> alsoResetAll_;

    // On the strand only.
    std::optional<OpenAtLoginIssue> openAtLoginIssue_;
    bool isOpenAtLoginHeld_ = false;
    bool isOpenAtLoginKept_ = false;
    bool isMovingApplication_ = false;
    std::optional<Task<void>> waitingValuesHandOver_;
    /// The hand-over task reaches the controller only through this; cleared when the controller goes.
    std::shared_ptr<SettingsController*> self_;
};

} // namespace ov
