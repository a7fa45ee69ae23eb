#pragma once

#include "core/account/DisplayAccountRecord.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Uuid.h"
#include "core/peer/SystemVersion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The local account found by the Display account's short name.
struct ExistingAccount {
    std::int64_t uid = 0;
    std::optional<Uuid> generatedUID;
    bool operator==(const ExistingAccount&) const = default;
};

/// This copy of the application: where its bundle lies and who owns it.
struct ApplicationPlacement {
    std::string path;
    bool isInInstalledPlace = false;
    bool isInOwnFolder = false;
    std::int64_t ownerUID = 0;
    std::int64_t groupID = 0;

    /// The last path component: the bundle's file name.
    std::string bundleName() const;
    bool operator==(const ApplicationPlacement&) const = default;
};

struct CurrentUserFacts {
    std::string shortName;
    std::int64_t uid = 0;
    bool isAdministrator = false;
    bool operator==(const CurrentUserFacts&) const = default;
};

enum class PowerFailureRestart { unsupported, on, off, unknown };
template <>
struct EnumTokens<PowerFailureRestart> {
    static constexpr std::array<std::string_view, 4> tokens{"unsupported", "on", "off", "unknown"};
};

enum class FirewallFacts { off, allowsApp, blocksApp, unknown };
template <>
struct EnumTokens<FirewallFacts> {
    static constexpr std::array<std::string_view, 4> tokens{"off", "allowsApp", "blocksApp", "unknown"};
};

enum class ScreenSharingAccess { off, restricted, allUsers, unknown };
template <>
struct EnumTokens<ScreenSharingAccess> {
    static constexpr std::array<std::string_view, 4> tokens{"off", "restricted", "allUsers", "unknown"};
};

enum class DisplayAccountUnavailableReason { managed };
template <>
struct EnumTokens<DisplayAccountUnavailableReason> {
    static constexpr std::array<std::string_view, 1> tokens{"managed"};
};

/// What prevents a set-up. `recordUnreadable` and `recordUntrusted` say that a record file exists
/// but gave no record: setting up again would overwrite what the earlier set-up saved.
enum class DisplayAccountBlocker {
    unreadable,
    diskEncryptionOn,
    oldAccount,
    nameTaken,
    notInInstalledPlace,
    recordUnreadable,
    recordUntrusted,
};
template <>
struct EnumTokens<DisplayAccountBlocker> {
    static constexpr std::array<std::string_view, 7> tokens{"unreadable", "fileVaultOn", "oldAccount", "nameTaken",
                                                            "notInApplicationsFolder", "recordUnreadable",
                                                            "recordUntrusted"};
};

/// The snapshot of the machine's state every Display account decision starts from.
struct DisplayAccountFacts {
    std::optional<bool> diskEncryptionOn;
    bool autoLoginDisallowedByManagement = false;
    std::optional<ExistingAccount> accountByName;
    std::optional<std::int64_t> accountsWithFullName;
    std::optional<DisplayAccountRecord> record;
    std::optional<std::string> autoLoginUser;
    bool kcpasswordExists = false;
    PowerFailureRestart powerFailureRestart = PowerFailureRestart::unknown;
    BluetoothKeyValue bluetoothKeyboard = BluetoothKeyValue::absent();
    BluetoothKeyValue bluetoothPointing = BluetoothKeyValue::absent();
    FirewallFacts firewall = FirewallFacts::unknown;
    ScreenSharingAccess screenSharing = ScreenSharingAccess::unknown;
    ApplicationPlacement application;
    bool originalApplicationPathTaken = false;
    SystemVersion systemVersion;
    std::optional<std::string> systemBuild;
    CurrentUserFacts currentUser;
    /// Set when the record file exists but gave no record (see `DisplayAccountRecordReading`).
    std::optional<DisplayAccountRecordProblem> recordProblem;

    /// Both account lookups succeeded: the full-name count is known, and an account found by name
    /// has its GeneratedUID.
    bool accountsAreKnown() const noexcept {
        return accountsWithFullName.has_value() && (!accountByName || accountByName->generatedUID.has_value());
    }
    const BluetoothKeyValue& bluetooth(BluetoothAssistantSetting setting) const noexcept {
        return setting == BluetoothAssistantSetting::keyboard ? bluetoothKeyboard : bluetoothPointing;
    }

    bool operator==(const DisplayAccountFacts&) const = default;
};

/// To whom an account with the Display account's names belongs; GeneratedUIDs decide, never user
/// ids or names.
enum class DisplayAccountOwnership { none, ours, foreign };
DisplayAccountOwnership displayAccountOwnership(const DisplayAccountFacts& facts) noexcept;

struct DisplayAccountBlockers {
    /// An empty list means nothing prevents a set-up; each blocker occurs at most once.
    static std::vector<DisplayAccountBlocker> of(const DisplayAccountFacts& facts);
};

struct DisplayAccountAvailability {
    std::optional<DisplayAccountUnavailableReason> unavailableReason;

    static DisplayAccountAvailability available() { return {}; }
    static DisplayAccountAvailability unavailable(DisplayAccountUnavailableReason reason) { return {reason}; }
    bool isAvailable() const noexcept { return !unavailableReason; }
    /// Only a managed prohibition of automatic login makes a set-up unavailable.
    static DisplayAccountAvailability assess(const DisplayAccountFacts& facts) noexcept {
        return facts.autoLoginDisallowedByManagement ? unavailable(DisplayAccountUnavailableReason::managed) : available();
    }

    bool operator==(const DisplayAccountAvailability&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayAccountFacts> {
    std::size_t operator()(const ov::DisplayAccountFacts& facts) const noexcept;
};
template <>
struct std::hash<ov::DisplayAccountAvailability> {
    std::size_t operator()(const ov::DisplayAccountAvailability& a) const noexcept {
        return ov::hashValues(a.unavailableReason.has_value());
    }
};
