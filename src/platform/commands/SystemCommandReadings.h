#pragma once

#include "core/identity/Uuid.h"
#include "ports/system/SystemCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What the output of a system command says. Each reading is a pure function of one output and
/// never throws: what it cannot read is absent, so "off" stays apart from "unknown". The matched
/// texts are the untranslated English ones of the tools. The other platform's tools are read from
/// the forms they print; the desktop's screen-lock switch here prints "true" or "false".
struct SystemCommandReadings {
    static bool recordNotFound(const SystemCommandOutput& output);
    static std::optional<std::vector<std::string>> directoryValues(const std::string& attribute,
                                                                   const SystemCommandOutput& output);
    static std::optional<Uuid> generatedUID(const SystemCommandOutput& output);
    static std::optional<bool> supportsPowerFailureRestart(const SystemCommandOutput& output);
    /// Absent: unreadable; present but absent: the setting is not listed.
    static std::optional<std::optional<bool>> powerFailureRestart(const SystemCommandOutput& output);
    static std::optional<bool> firewallOn(const SystemCommandOutput& output);
    static std::optional<bool> firewallBlocks(const SystemCommandOutput& output);
    static std::optional<bool> screenSharingOn(const SystemCommandOutput& output);
    static std::optional<bool> screenLockOff(const SystemCommandOutput& output);
};

} // namespace ov
