#include "core/account/DisplayAccountPlan.h"

#include "core/account/DisplayAccountNames.h"

namespace ov {

std::vector<BluetoothRestore> DisplayAccountPlan::bluetoothRestores(const DisplayAccountRecord::Previous& previous) {
    std::vector<BluetoothRestore> restores;
    for (const auto setting : {BluetoothAssistantSetting::keyboard, BluetoothAssistantSetting::pointingDevice}) {
        if (const auto& value = previous.bluetooth(setting)) {
            restores.push_back(BluetoothRestore{setting, *value});
        }
    }
    return restores;
}

DisplayAccountSetUp DisplayAccountPlan::setUp(const DisplayAccountFacts& facts, const InstallationID& identity,
                                              WallClockDate now) {
    const std::string_view shortName = DisplayAccountNames::shortName;
    DisplayAccountRecord::Previous previous;
    if (facts.record) {
        // A repeated set-up keeps what was saved before the first one.
        previous = facts.record->previous;
    } else {
        const bool autoLoginIsOurs = facts.autoLoginUser == std::string(shortName);
        previous.autoLoginUser = autoLoginIsOurs ? std::nullopt : facts.autoLoginUser;
        previous.savedKCPassword = autoLoginIsOurs ? false : facts.kcpasswordExists;
        previous.firewallAllowed = false;
        previous.application = {facts.application.path, facts.application.ownerUID, facts.application.groupID};
    }
    if (!previous.powerFailureRestart && facts.powerFailureRestart == PowerFailureRestart::off) {
        previous.powerFailureRestart = false;
    }
    for (const auto setting : {BluetoothAssistantSetting::keyboard, BluetoothAssistantSetting::pointingDevice}) {
        if (!previous.bluetooth(setting) && facts.bluetooth(setting).opensAssistant()) {
            previous.setBluetooth(setting, facts.bluetooth(setting));
        }
    }
    previous.firewallAllowed = previous.firewallAllowed || facts.firewall == FirewallFacts::blocksApp;

    const std::string destination =
        std::string(DisplayAccountNames::applicationsFolder) + "/" + facts.application.bundleName();

    DisplayAccountSetUp setUp{
        .record = DisplayAccountRecord::make({std::string(shortName), std::nullopt, std::nullopt}, now, identity, previous),
        .replacing = facts.record ? std::optional(stop(*facts.record, facts)) : std::nullopt,
        .usesEmptyPassword = false,
        .savesKCPassword = previous.savedKCPassword && !facts.record,
        .turnsOnPowerFailureRestart = previous.powerFailureRestart == false,
        .bluetoothTurnedOff = {},
        .allowsFirewall = previous.firewallAllowed,
        .application = facts.application.path == destination
                           ? ApplicationRelocation{ApplicationRelocation::AlreadyInPlace{facts.application.path}}
                           : ApplicationRelocation{ApplicationRelocation::Move{facts.application.path, destination}},
        .systemVersion = facts.systemVersion,
        .systemBuild = facts.systemBuild,
        .restarts = true,
    };
    for (const auto setting : {BluetoothAssistantSetting::keyboard, BluetoothAssistantSetting::pointingDevice}) {
        if (previous.bluetooth(setting)) {
            setUp.bluetoothTurnedOff.push_back(setting);
        }
    }
    return setUp;
}

DisplayAccountRestore DisplayAccountPlan::stop(const DisplayAccountRecord& record, const DisplayAccountFacts& facts) {
    const bool ours = displayAccountOwnership(facts) == DisplayAccountOwnership::ours;
    const auto& originalPath = record.previous.application.originalPath;
    return DisplayAccountRestore{
        .record = record,
        .logsOutFirst = ours,
        .deletesAccount = ours,
        .restoresAutoLogin = facts.autoLoginUser == record.account.shortName,
        .turnsOffAutoLoginThroughSysadminctl = facts.systemVersion.major >= 13,
        .turnsOffPowerFailureRestart = record.previous.powerFailureRestart == false,
        .bluetooth = bluetoothRestores(record.previous),
        .removesFirewallAllowance = record.previous.firewallAllowed,
        .firewallApplication = facts.application.path,
        .application = facts.application.path == originalPath || facts.originalApplicationPathTaken
                           ? ApplicationReturn{ApplicationReturn::Reown{facts.application.path}}
                           : ApplicationReturn{ApplicationReturn::MoveBack{facts.application.path, originalPath}},
        .removesRecord = true,
    };
}

DisplayAccountRestore DisplayAccountPlan::rollback(const DisplayAccountSetUp& setUp) {
    ApplicationReturn application;
    if (const auto* move = std::get_if<ApplicationRelocation::Move>(&setUp.application.value)) {
        application.value = ApplicationReturn::MoveBack{move->to, move->from};
    } else {
        application.value = ApplicationReturn::Reown{setUp.application.destination()};
    }
    return DisplayAccountRestore{
        .record = setUp.record,
        .logsOutFirst = true,
        .deletesAccount = true,
        .restoresAutoLogin = true,
        .turnsOffAutoLoginThroughSysadminctl = false,
        .turnsOffPowerFailureRestart = setUp.turnsOnPowerFailureRestart,
        .bluetooth = bluetoothRestores(setUp.record.previous),
        .removesFirewallAllowance = setUp.allowsFirewall,
        .firewallApplication = setUp.application.destination(),
        .application = std::move(application),
        .removesRecord = true,
    };
}

} // namespace ov
