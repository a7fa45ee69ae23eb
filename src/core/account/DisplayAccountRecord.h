#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/identity/Uuid.h"
#include "core/time/WallClockDate.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The state of one Bluetooth setup-assistant preference key: a flag, or not set at all (which the
/// system treats like true).
class BluetoothKeyValue {
public:
    static constexpr BluetoothKeyValue value(bool flag) noexcept { return BluetoothKeyValue(flag, false); }
    static constexpr BluetoothKeyValue absent() noexcept { return BluetoothKeyValue(false, true); }

    constexpr bool isAbsent() const noexcept { return isAbsent_; }
    /// The flag held; meaningful only when not absent.
    constexpr bool flag() const noexcept { return flag_; }
    /// `value(true)` or `absent`: the assistant would open at start-up.
    constexpr bool opensAssistant() const noexcept { return isAbsent_ || flag_; }

    constexpr bool operator==(const BluetoothKeyValue&) const noexcept = default;

private:
    constexpr BluetoothKeyValue(bool flag, bool isAbsent) noexcept : flag_(flag), isAbsent_(isAbsent) {}
    bool flag_;
    bool isAbsent_;
};

enum class BluetoothAssistantSetting { keyboard, pointingDevice };
template <>
struct EnumTokens<BluetoothAssistantSetting> {
    static constexpr std::array<std::string_view, 2> tokens{"keyboard", "pointingDevice"};
};

/// The record file a Display account set-up writes: which account it made, when, for which
/// installation, and everything it changed, so that stopping can put it all back.
struct DisplayAccountRecord {
    static constexpr std::int64_t currentSchema = 1;

    struct Account {
        std::string shortName;
        std::optional<std::int64_t> uid;
        std::optional<Uuid> generatedUID;
        bool operator==(const Account&) const = default;
    };

    struct ApplicationOrigin {
        std::string originalPath;
        std::int64_t ownerUID = 0;
        std::int64_t groupID = 0;
        bool operator==(const ApplicationOrigin&) const = default;
    };

    /// What the machine had before the set-up. An absent optional means there is nothing to put back.
    struct Previous {
        std::optional<std::string> autoLoginUser;
        bool savedKCPassword = false;
        std::optional<bool> powerFailureRestart;
        std::optional<BluetoothKeyValue> bluetoothAutoSeekKeyboard;
        std::optional<BluetoothKeyValue> bluetoothAutoSeekPointingDevice;
        bool firewallAllowed = false;
        ApplicationOrigin application;

        const std::optional<BluetoothKeyValue>& bluetooth(BluetoothAssistantSetting setting) const noexcept {
            return setting == BluetoothAssistantSetting::keyboard ? bluetoothAutoSeekKeyboard
                                                                  : bluetoothAutoSeekPointingDevice;
        }
        void setBluetooth(BluetoothAssistantSetting setting, std::optional<BluetoothKeyValue> value) {
            (setting == BluetoothAssistantSetting::keyboard ? bluetoothAutoSeekKeyboard : bluetoothAutoSeekPointingDevice) =
                value;
        }
        bool operator==(const Previous&) const = default;
    };

    std::int64_t schema = currentSchema;
    Account account;
    WallClockDate createdAt;
    InstallationID displayIdentity;
    Previous previous;

    static DisplayAccountRecord make(Account account, WallClockDate createdAt, InstallationID displayIdentity,
                                     Previous previous) {
        return DisplayAccountRecord{currentSchema, std::move(account), createdAt, displayIdentity, std::move(previous)};
    }

    /// None when the bytes are not an XML property list of this record, the schema is not 1 or the
    /// short name is empty. Unknown keys are ignored.
    static std::optional<DisplayAccountRecord> fromPropertyList(std::string_view bytes);
    /// The record as an XML property list (dates in whole seconds); none when it cannot be written.
    std::optional<std::string> propertyList() const;

    bool operator==(const DisplayAccountRecord&) const = default;
};

/// The ownership and mode bits of the record file as the reader found them.
struct DisplayAccountRecordFile {
    std::int64_t ownerUID = 0;
    std::uint32_t mode = 0;

    /// The record decides what an administrator batch later deletes, moves and re-owns, so it is
    /// trusted only when the administrator owns it and nobody else may write it.
    constexpr bool isTrusted() const noexcept { return ownerUID == 0 && (mode & 0022u) == 0; }
};

/// Why a record file that exists gave no record.
enum class DisplayAccountRecordProblem { unreadable, untrusted };
template <>
struct EnumTokens<DisplayAccountRecordProblem> {
    static constexpr std::array<std::string_view, 2> tokens{"unreadable", "untrusted"};
};

/// The result of reading the record file: stored, absent (no file), or a file that exists but gave
/// no record — which must never be taken for "no record", or a new set-up would lose what the
/// earlier one saved.
struct DisplayAccountRecordReading {
    std::optional<DisplayAccountRecord> record;
    std::optional<DisplayAccountRecordProblem> problem;

    /// `contents` is none when there is no file. An untrusted file is not decoded at all.
    static DisplayAccountRecordReading read(const std::optional<std::string>& contents,
                                            const DisplayAccountRecordFile& file);

    bool operator==(const DisplayAccountRecordReading&) const = default;
};

struct LaunchRecord {
    WallClockDate startedAt;
    bool endedCleanly = false;
    bool operator==(const LaunchRecord&) const = default;
};

/// What the application keeps per account about the Display account: whether it adopted the
/// record's identity, and its last launches (oldest first, at most five after any change here).
struct DisplayAccountLocalState {
    static constexpr std::size_t maximumRecentLaunches = 5;

    bool adoptedIdentity = false;
    std::vector<LaunchRecord> recentLaunches;

    /// Keeps only the last five launches.
    static DisplayAccountLocalState make(bool adoptedIdentity, std::vector<LaunchRecord> launches);

    bool isEmpty() const noexcept { return !adoptedIdentity && recentLaunches.empty(); }
    void recordLaunch(WallClockDate startedAt);
    void markLastLaunchClean() noexcept;

    bool operator==(const DisplayAccountLocalState&) const = default;
};

/// Keys "startedAt", "endedCleanly".
void to_json(nlohmann::json& json, const LaunchRecord& value);
void from_json(const nlohmann::json& json, LaunchRecord& value);
/// Keys "adoptedIdentity", "recentLaunches", all required; a stored list reads back untrimmed.
void to_json(nlohmann::json& json, const DisplayAccountLocalState& value);
void from_json(const nlohmann::json& json, DisplayAccountLocalState& value);

} // namespace ov

template <>
struct std::hash<ov::BluetoothKeyValue> {
    std::size_t operator()(ov::BluetoothKeyValue v) const noexcept { return ov::hashValues(v.isAbsent(), v.flag()); }
};
template <>
struct std::hash<ov::DisplayAccountRecord> {
    std::size_t operator()(const ov::DisplayAccountRecord& record) const noexcept;
};
template <>
struct std::hash<ov::LaunchRecord> {
    std::size_t operator()(const ov::LaunchRecord& r) const noexcept { return ov::hashValues(r.startedAt, r.endedCleanly); }
};
template <>
struct std::hash<ov::DisplayAccountLocalState> {
    std::size_t operator()(const ov::DisplayAccountLocalState& state) const noexcept {
        std::size_t seed = ov::hashValues(state.adoptedIdentity, state.recentLaunches.size());
        for (const auto& launch : state.recentLaunches) {
            ov::hashCombine(seed, std::hash<ov::LaunchRecord>{}(launch));
        }
        return seed;
    }
};
