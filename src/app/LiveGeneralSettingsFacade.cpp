/*
 * Builds the General tab's snapshot from several awaited reads and turns user intents into work on
 * the executor. Intents that write go through changeThenReload, so what ends up shown is what the
 * stores report afterwards, not what was asked for. After construction, reload is the one place
 * that publishes. start has to run first: it fills the system facts that reload copies and
 * changeRole checks, and it sets up the streams that trigger further reloads.
 */
#include "app/LiveGeneralSettingsFacade.h"

#include "application/settings/SettingsFacadeTasks.h"
#include "core/settings/SettingsCatalog.h"
#include "wire/text/Base64.h"

namespace ov::app {

using settingsfacade::follow;
using settingsfacade::resultToEnd;
using settingsfacade::runToEnd;
using settingsfacade::nothing;

std::shared_ptr<LiveGeneralSettingsFacade> LiveGeneralSettingsFacade::make(asio::any_io_executor executor, Parts parts) {
    // The constructor is private, which std::make_shared cannot reach. Shared ownership is
    // required because the intents call shared_from_this and the observers weak_from_this.
    return std::shared_ptr<LiveGeneralSettingsFacade>(new LiveGeneralSettingsFacade(std::move(executor), std::move(parts)));
}

// startingSnapshot reads parts_ while the members are still being built, so parts_ must stay
// declared before published_. The facts declared after published_ do not exist yet and must not be
// read there.
LiveGeneralSettingsFacade::LiveGeneralSettingsFacade(asio::any_io_executor executor, Parts parts)
    : executor_(std::move(executor)), parts_(std::move(parts)), published_(startingSnapshot()) {}

Role LiveGeneralSettingsFacade::shownRole() const {
    // The application state's role wins; the stored one counts only while the state has none.
    return parts_.applicationState->state.value().role.value_or(parts_.settings.role());
}

GeneralSettingsSnapshot LiveGeneralSettingsFacade::startingSnapshot() const {
    GeneralSettingsSnapshot snapshot;
    snapshot.role = shownRole();
    if (snapshot.role == Role::computer) {
        // A constructor cannot await the stored setting, so the default stands in until the first
        // reload.
        snapshot.showsMenuBarItem = SettingsCatalog::showsMenuBarItem().defaultValue;
    }
    return snapshot;
}

ComputerRoleAvailability LiveGeneralSettingsFacade::computerAvailability(const SystemInformation& system,
                                                                        bool hasVirtualDisplayInterface) {
    // The version is checked first, so an old system that also lacks the interface is reported as
    // too old. The comparison is strict: 13.6.0 is refused, 14.0.0 passes.
    if (system.systemVersion < computerRoleMinimum) {
        return ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::requiresNewerSystem(computerRoleMinimum));
    }
    if (!hasVirtualDisplayInterface) {
        return ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::virtualDisplayInterfaceMissing());
    }
    return ComputerRoleAvailability::available();
}

std::optional<Role> LiveGeneralSettingsFacade::suggestedRole(const SystemInformation& system,
                                                             const ComputerRoleAvailability& availability) {
    // Without the computer role only one role is left, so the model no longer matters.
    if (!availability.isAvailable()) {
        return Role::display;
    }
    switch (system.modelFamily) {
    case ComputerModelFamily::iMac:
        return Role::display;
    case ComputerModelFamily::other:
        return std::nullopt;
    // Every family not named above lands here, including one added to the enumeration later.
    default:
        return Role::computer;
    }
}

asio::awaitable<void> LiveGeneralSettingsFacade::start() {
    const auto system = co_await parts_.systemInformation.systemInformation();
    computerAvailability_ = computerAvailability(system, parts_.hasVirtualDisplayInterface);
    suggestedRole_ = suggestedRole(system, computerAvailability_);
    settingsApp_ = settingsAppStyle(system.systemVersion);
    // Must follow the three assignments above, since reload copies two of them into the snapshot
    // it publishes.
    co_await reload();

    // The facade owns the observation tasks, so a strong pointer in them would form a cycle and
    // keep it alive forever.
    const std::weak_ptr<LiveGeneralSettingsFacade> weak = weak_from_this();
    const auto reloads = [](LiveGeneralSettingsFacade& facade, const auto&) { return facade.reload(); };
    observations_.push_back(follow(executor_, weak, parts_.settings.changes(), reloads));
    observations_.push_back(follow(executor_, weak, parts_.applicationState->state.stream(), reloads));
    observations_.push_back(follow(executor_, weak, parts_.systemEvents.events(),
                                   [](LiveGeneralSettingsFacade& facade, const SystemEvent& event) {
                                       return std::holds_alternative<SystemEvent::AppBecameActive>(event.value)
                                                  ? facade.reload()
                                                  : nothing();
                                   }));
    if (parts_.files) {
        observations_.push_back(follow(executor_, weak, parts_.files->approvedComputers().stream(), reloads));
    }
}

void LiveGeneralSettingsFacade::appeared() {
    parts_.analytics.screenAppeared(AnalyticsScreen::settings(SettingsTab::general));
    spawnTask(executor_, [weak = weak_from_this()]() -> asio::awaitable<void> {
        // The pointer is locked when the task runs, not when the tab appears: a facade gone by
        // then is skipped, and one still there stays alive until its reload ends.
        if (auto facade = weak.lock()) {
            co_await facade->reload();
        }
    }).release();
}

asio::awaitable<void> LiveGeneralSettingsFacade::reload() {
    // Taken before the first await, because reloads can overlap at each suspension. If a second
    // reload starts while this one waits and finishes first, this one's older values are dropped
    // at the mayPublish check.
    const auto number = reloads_.begin();
    GeneralSettingsSnapshot snapshot;
    // Read once and used for the branch below, so a role change during the awaits cannot mix the
    // fields of both roles in one snapshot.
    snapshot.role = shownRole();
    const auto openAtLogin = co_await parts_.settings.openAtLogin();
    snapshot.opensAtLogin = openAtLogin.status;
    snapshot.openAtLoginProblem = openAtLogin.problem;
    snapshot.loginEntryHold = openAtLogin.held;
    snapshot.loginItemsOpening = parts_.systemSettings.opening(SystemSettingsPane::loginItems);
    if (snapshot.role == Role::computer) {
        snapshot.showsMenuBarItem = co_await parts_.settings.value(SettingsCatalog::showsMenuBarItem());
    } else {
        snapshot.files = co_await displayFilesSettings();
    }
    snapshot.computerAvailability = computerAvailability_;
    snapshot.settingsApp = settingsApp_;
    if (reloads_.mayPublish(number)) {
        published_.setValue(std::move(snapshot));
    }
}

asio::awaitable<std::optional<DisplayFilesSettings>> LiveGeneralSettingsFacade::displayFilesSettings() {
    // No value means there is no file sharing at all, which differs from sharing with an empty
    // list of computers.
    if (!parts_.files) {
        co_return std::nullopt;
    }
    DisplayFilesSettings files;
    files.sharesFiles = co_await parts_.settings.value(SettingsCatalog::sharesFilesWithComputers());
    files.sharesExternalDisks = co_await parts_.settings.value(SettingsCatalog::sharesExternalDisks());
    for (const auto& approval : parts_.files->approvedComputers().value()) {
        files.allowedComputers.push_back({wire::Base64::encode(approval.computerKey.bytes), approval.name});
    }
    co_return files;
}

// Being a plain function, it takes the strong pointer and moves the change in at the call, before
// anything is awaited. The facade therefore lives until the reload is done. A change that throws
// skips the reload.
template <class Change>
asio::awaitable<void> LiveGeneralSettingsFacade::changeThenReload(Change change) {
    auto work = [self = shared_from_this(), change = std::move(change)]() mutable -> asio::awaitable<void> {
        co_await change(*self);
        co_await self->reload();
    };
    return runToEnd(executor_, std::move(work));
}

// The definition is captured by reference and must outlive the returned work; the value is copied.
template <class Value>
asio::awaitable<void> LiveGeneralSettingsFacade::write(const SettingDefinition<Value, GlobalSettingScope>& definition,
                                                       Value value) {
    // A write of a setting the role does not own is refused; the reload shows the old value.
    return changeThenReload([&definition, value](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.settings.set(value, definition);
    });
}

asio::awaitable<void> LiveGeneralSettingsFacade::changeRole(Role role) {
    // Choosing the role already shown, or the computer role on a system that cannot run it, ends
    // here without a write, an analytics event or a reload.
    if (role == snapshot().role || (role == Role::computer && !computerAvailability_.isAvailable())) {
        return nothing();
    }
    return changeThenReload([role](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.applicationState->changeRole(role);
        // Recorded only after the role change has completed. With no suggestion the comparison is
        // false for either role.
        facade.parts_.analytics.record(AnalyticsEvent::roleChosen(role, facade.suggestedRole_ == role));
        co_await facade.parts_.analytics.identify(role);
    });
}

asio::awaitable<void> LiveGeneralSettingsFacade::setOpensAtLogin(bool on) {
    // The login item follows the wish even when the write changed nothing.
    return changeThenReload([on](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.settings.set(on, SettingsCatalog::opensAtLogin());
        co_await facade.parts_.settings.applyLoginItem(on);
    });
}

asio::awaitable<void> LiveGeneralSettingsFacade::moveToInstalledPlace() {
    return changeThenReload([](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.settings.moveToInstalledPlace();
    });
}

asio::awaitable<void> LiveGeneralSettingsFacade::setShowsMenuBarItem(bool on) {
    return write(SettingsCatalog::showsMenuBarItem(), on);
}

asio::awaitable<void> LiveGeneralSettingsFacade::setReturnsWindows(bool on) {
    return write(SettingsCatalog::returnsWindows(), on);
}

// Goes past write, which takes only definitions of global scope, because this value is stored per
// display.
asio::awaitable<void> LiveGeneralSettingsFacade::setKeyboardMouse(bool on, InstallationID display) {
    return changeThenReload([on, display](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.settings.set(on, SettingsCatalog::displayKeyboardMouse(), display);
    });
}

// No reload follows; what the user changes there is read when the program becomes active again.
asio::awaitable<void> LiveGeneralSettingsFacade::openSystemSettings(SystemSettingsPane pane) {
    auto open = [self = shared_from_this(), pane]() -> asio::awaitable<void> {
        co_await self->parts_.systemSettings.open(pane);
    };
    return runToEnd(executor_, std::move(open));
}

asio::awaitable<std::optional<std::filesystem::path>> LiveGeneralSettingsFacade::showLoginItems() {
    auto show = [self = shared_from_this()]() -> asio::awaitable<std::optional<std::filesystem::path>> {
        // An empty result tells the caller the pane opened; otherwise it gets the folder to show
        // instead.
        if (co_await self->parts_.systemSettings.open(SystemSettingsPane::loginItems)) {
            co_return std::nullopt;
        }
        co_return self->parts_.systemSettings.folderOf(SystemSettingsPane::loginItems);
    };
    return resultToEnd(executor_, std::move(show));
}

// The Display account is not part of this program: neither intent has anything to hand its work to.
asio::awaitable<void> LiveGeneralSettingsFacade::setUpDisplayAccount() { return nothing(); }

asio::awaitable<void> LiveGeneralSettingsFacade::stopUsingDisplayAccount(PrivilegedPrompt) { return nothing(); }

asio::awaitable<void> LiveGeneralSettingsFacade::setSharesFiles(bool on) {
    return write(SettingsCatalog::sharesFilesWithComputers(), on);
}

asio::awaitable<void> LiveGeneralSettingsFacade::setSharesExternalDisks(bool on) {
    return write(SettingsCatalog::sharesExternalDisks(), on);
}

asio::awaitable<void> LiveGeneralSettingsFacade::removeAllowedComputer(AllowedComputer computer) {
    if (!parts_.files) {
        return nothing();
    }
    // The computer is moved into the change, as the work can outlast this call's parameter.
    return changeThenReload([computer = std::move(computer)](LiveGeneralSettingsFacade& facade) -> asio::awaitable<void> {
        co_await facade.parts_.files->remove(computer);
    });
}

} // namespace ov::app
