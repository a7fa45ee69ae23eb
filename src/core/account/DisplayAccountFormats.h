#pragma once

#include "core/peer/SystemVersion.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// The other platform's first-login marks of an account (its setup assistant's screens marked as
/// seen). Kept as a format: this machine's set-up writes the desktop's own first-login mark.
struct SetupAssistantMarks {
    using Value = std::variant<bool, std::int64_t, std::string>;
    using Pair = std::pair<std::string, Value>;

    /// 18 flags, 9 version texts ("15.0" for 15.0.0), the build twice when known, then 4 fixed values.
    static std::vector<Pair> values(const SystemVersion& version, const std::optional<std::string>& build);
    /// The same pairs as one XML property list; a later pair replaces an earlier one.
    static std::optional<std::string> propertyList(const SystemVersion& version, const std::optional<std::string>& build);
    /// The four keys the system consumes at the first log-in.
    static const std::set<std::string>& consumedAtLogin();
};

/// The other platform's automatic-login password file: the password's bytes padded with zeros to
/// the next multiple of 12 strictly above their count, each combined by exclusive or with the
/// format's 11-byte key sequence. Kept as a format; automatic login here needs no password file.
struct KCPassword {
    static std::vector<std::uint8_t> encode(std::string_view password);
};

/// The other platform's launch agent list for the Display account: eight entries, restarted after
/// a crash but not after a clean exit. Kept as a format; here an autostart entry starts the program.
struct DisplayAccountAgentPlist {
    std::string bundleIdentifier;
    std::string executable;

    std::optional<std::string> data() const;
    friend bool operator==(const DisplayAccountAgentPlist&, const DisplayAccountAgentPlist&) = default;
};

} // namespace ov
