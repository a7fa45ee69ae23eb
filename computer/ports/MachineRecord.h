#pragma once

#include "computer/core/session/PermissionRequestLedger.h"
#include "computer/ports/SecureScreenContracts.h"
#include "core/identity/Identifier.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// Why the machine record could not be read or written.
enum class MachineRecordFailureCase { unreadable, newerFormat, notWritten };
template <>
struct EnumTokens<MachineRecordFailureCase> {
    static constexpr std::array<std::string_view, 3> tokens{"unreadable", "newerFormat", "notWritten"};
};
using MachineRecordFailure = PortError<MachineRecordFailureCase>;

/// The machine-wide document of the secure screen: the computer installation it belongs to, where
/// the application lies, the displays the secure screen may connect to and how, the permissions
/// still missing and the display that is to be the main one.
struct MachineRecord {
    static constexpr std::int64_t currentFormat = 1;

    std::int64_t format = currentFormat;
    InstallationID computer;
    /// The application's location as an absolute URL.
    std::string appBundle;
    std::vector<SecureScreenDisplay> displays;
    /// None when the missing permissions were never determined.
    std::optional<std::set<SecureScreenGrant>> missingGrants;
    std::optional<InstallationID> mainDisplay;

    static MachineRecord make(InstallationID computer, std::string appBundle, std::vector<SecureScreenDisplay> displays,
                              std::optional<std::set<SecureScreenGrant>> missingGrants,
                              std::optional<InstallationID> mainDisplay);

    /// Throws `unreadable` for an unreadable stamp or record and `newerFormat` for a format above 1;
    /// an older record keeps the format it was stored with.
    static MachineRecord decode(std::span<const std::uint8_t> bytes);
    /// Compact JSON with sorted keys; throws `notWritten` when it cannot be encoded.
    std::vector<std::uint8_t> encoded() const;

    friend bool operator==(const MachineRecord&, const MachineRecord&) = default;
};

void to_json(nlohmann::json& json, const MachineRecord& value);
void from_json(const nlohmann::json& json, MachineRecord& value);

/// Reads and writes the machine record. Fails with `MachineRecordFailure`.
class MachineRecordStore {
public:
    virtual ~MachineRecordStore() = default;
    /// None when no record is stored.
    virtual asio::awaitable<std::optional<MachineRecord>> read() = 0;
    virtual asio::awaitable<void> write(MachineRecord record) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::MachineRecord> {
    std::size_t operator()(const ov::MachineRecord& record) const noexcept;
};
