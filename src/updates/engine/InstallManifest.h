#pragma once

#include "core/peer/AppVersion.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ov::updates {

/// The manifest of an installed or unpacked version (`share/orvane/orvane-manifest.json`): what it
/// says of its version, and the check an unpacked update must pass before it is installed. Reads
/// only; a manifest is a JSON object of at most 1 MiB, anything else says nothing.
struct InstallManifest {
    /// What a version's manifest says of it; each fact absent where the manifest does not say it.
    struct Facts {
        std::optional<std::string> identifier;
        std::optional<AppVersion> version;
        /// The public key its updates are signed for.
        std::optional<std::string> updateKey;
    };
    static Facts read(const std::filesystem::path& manifest);

    /// Nothing when `staging` holds a complete program of `expected`: an executable `bin/orvane`
    /// and a manifest whose version and build are `expected`; else why not.
    static std::optional<std::string> checkUnpacked(const std::filesystem::path& staging, const AppVersion& expected);
};

} // namespace ov::updates
