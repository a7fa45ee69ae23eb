#pragma once

#include "core/account/DisplayAccountFacts.h"
#include "core/account/DisplayAccountRecord.h"
#include "core/identity/Identifier.h"
#include "core/peer/SystemVersion.h"
#include "core/time/WallClockDate.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// Where the application bundle goes in a set-up.
struct ApplicationRelocation {
    struct Move {
        std::string from;
        std::string to;
        bool operator==(const Move&) const = default;
    };
    struct AlreadyInPlace {
        std::string path;
        bool operator==(const AlreadyInPlace&) const = default;
    };
    std::variant<Move, AlreadyInPlace> value;

    const std::string& destination() const noexcept {
        if (const auto* move = std::get_if<Move>(&value)) {
            return move->to;
        }
        return std::get<AlreadyInPlace>(value).path;
    }
    bool operator==(const ApplicationRelocation&) const = default;
};

/// What an undo does with the bundle; either way it gets back its earlier owner and group.
struct ApplicationReturn {
    struct MoveBack {
        std::string from;
        std::string to;
        bool operator==(const MoveBack&) const = default;
    };
    struct Reown {
        std::string at;
        bool operator==(const Reown&) const = default;
    };
    std::variant<MoveBack, Reown> value;
    bool operator==(const ApplicationReturn&) const = default;
};

/// One Bluetooth assistant key to put back: a flag written back, or `absent` deleting the key.
struct BluetoothRestore {
    BluetoothAssistantSetting setting = BluetoothAssistantSetting::keyboard;
    BluetoothKeyValue value = BluetoothKeyValue::absent();
    bool operator==(const BluetoothRestore&) const = default;
};

/// The decisions of one undo: stopping the Display account, undoing an earlier set-up before a new
/// one, or rolling back a set-up that failed part-way.
struct DisplayAccountRestore {
    DisplayAccountRecord record;
    bool logsOutFirst = false;
    bool deletesAccount = false;
    bool restoresAutoLogin = false;
    bool turnsOffAutoLoginThroughSysadminctl = false;
    bool turnsOffPowerFailureRestart = false;
    std::vector<BluetoothRestore> bluetooth;
    bool removesFirewallAllowance = false;
    std::string firewallApplication;
    ApplicationReturn application;
    bool removesRecord = true;

    bool operator==(const DisplayAccountRestore&) const = default;
};

/// The decisions of one set-up and the record it writes.
struct DisplayAccountSetUp {
    DisplayAccountRecord record;
    std::optional<DisplayAccountRestore> replacing;
    /// Always false: an account that logs in by itself must never have an empty password, whoever
    /// else can reach the machine; the installer generates one at run time.
    bool usesEmptyPassword = false;
    bool savesKCPassword = false;
    bool turnsOnPowerFailureRestart = false;
    std::vector<BluetoothAssistantSetting> bluetoothTurnedOff;
    bool allowsFirewall = false;
    ApplicationRelocation application;
    SystemVersion systemVersion;
    std::optional<std::string> systemBuild;
    bool restarts = true;

    bool replacesExisting() const noexcept { return replacing.has_value(); }
    bool operator==(const DisplayAccountSetUp&) const = default;
};

/// Plans every change of a set-up or an undo as plain values before anything runs. Total: never
/// fails. The caller checks the blockers before it plans a set-up.
struct DisplayAccountPlan {
    static DisplayAccountSetUp setUp(const DisplayAccountFacts& facts, const InstallationID& identity, WallClockDate now);
    static DisplayAccountRestore stop(const DisplayAccountRecord& record, const DisplayAccountFacts& facts);
    static DisplayAccountRestore rollback(const DisplayAccountSetUp& setUp);
    static std::vector<BluetoothRestore> bluetoothRestores(const DisplayAccountRecord::Previous& previous);
};

} // namespace ov

template <>
struct std::hash<ov::ApplicationRelocation> {
    std::size_t operator()(const ov::ApplicationRelocation& r) const noexcept {
        if (const auto* move = std::get_if<ov::ApplicationRelocation::Move>(&r.value)) {
            return ov::hashValues(0, move->from, move->to);
        }
        return ov::hashValues(1, r.destination());
    }
};
template <>
struct std::hash<ov::ApplicationReturn> {
    std::size_t operator()(const ov::ApplicationReturn& r) const noexcept {
        if (const auto* back = std::get_if<ov::ApplicationReturn::MoveBack>(&r.value)) {
            return ov::hashValues(0, back->from, back->to);
        }
        return ov::hashValues(1, std::get<ov::ApplicationReturn::Reown>(r.value).at);
    }
};
template <>
struct std::hash<ov::BluetoothRestore> {
    std::size_t operator()(const ov::BluetoothRestore& r) const noexcept { return ov::hashValues(r.setting, r.value); }
};
template <>
struct std::hash<ov::DisplayAccountRestore> {
    std::size_t operator()(const ov::DisplayAccountRestore& r) const noexcept {
        std::size_t seed = ov::hashValues(r.record, r.logsOutFirst, r.deletesAccount, r.restoresAutoLogin,
                                          r.turnsOffAutoLoginThroughSysadminctl, r.turnsOffPowerFailureRestart,
                                          r.removesFirewallAllowance, r.firewallApplication, r.application, r.removesRecord);
        for (const auto& restore : r.bluetooth) {
            ov::hashCombine(seed, std::hash<ov::BluetoothRestore>{}(restore));
        }
        return seed;
    }
};
template <>
struct std::hash<ov::DisplayAccountSetUp> {
    std::size_t operator()(const ov::DisplayAccountSetUp& s) const noexcept {
        std::size_t seed = ov::hashValues(s.record, s.replacing, s.usesEmptyPassword, s.savesKCPassword,
                                          s.turnsOnPowerFailureRestart, s.allowsFirewall, s.application, s.systemVersion,
                                          s.systemBuild, s.restarts);
        for (const auto setting : s.bluetoothTurnedOff) {
            ov::hashCombine(seed, std::hash<ov::BluetoothAssistantSetting>{}(setting));
        }
        return seed;
    }
};
