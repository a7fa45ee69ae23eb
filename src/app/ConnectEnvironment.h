#pragma once

#include "core/peer/AppVersion.h"
#include "discovery/DNSServiceType.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov::app {

/// The facts of this build that the program reads at start from its application manifest, a JSON
/// document installed with the executable: identifier, name, executable, version, build, the
/// advertised service types (the first one is the display's), the web site and, optionally, the
/// update feed and its public key.
///
/// Promises: a value exists only when every required fact is present with the right type; the
/// first one that is not is named in the failure, so the program can say which one it lacks.
struct ConnectEnvironment {
    /// The manifest's file name.
    static constexpr const char* fileName = "orvane-manifest.json";

    std::string identifier;
    std::string name;
    std::string executable;
    AppVersion version;
    /// The manifest's text of the advertised service type, checked when the display role is built.
    std::string serviceTypeText;
    std::string website;
    std::optional<std::string> updateFeed;
    std::optional<std::string> updatePublicKey;
    /// The manifest file this environment was loaded from; empty when read from a value.
    std::filesystem::path manifestFile;

    /// The version as About shows it, "0.1 (1)": `--version` and the log say it in this form too.
    std::string shownVersion() const;

    /// The advertised service type; none when the manifest's text is not a valid one.
    std::optional<DNSServiceType> serviceType() const { return DNSServiceType::make(serviceTypeText); }

    /// Why the manifest gives no environment: a sentence naming the fact or the file.
    struct Failure {
        std::string description;
    };

    /// The facts of a parsed manifest.
    static std::expected<ConnectEnvironment, Failure> read(const nlohmann::json& manifest);
    /// Reads and parses the manifest file.
    static std::expected<ConnectEnvironment, Failure> load(const std::filesystem::path& file);
    /// Where the manifest of a program whose executable lies in `executableFolder` is looked for:
    /// beside the executable (the build tree), then in "../share/orvane/" (an installed program).
    static std::vector<std::filesystem::path> candidates(const std::filesystem::path& executableFolder);
    /// The first candidate that exists; the first candidate when none does (so the failure names it).
    static std::filesystem::path locate(const std::filesystem::path& executableFolder);

    /// Whether the program file `program` is the program this environment describes, wherever it
    /// lies: it has this executable's name and the manifest found for it (as this one's was found)
    /// has this identifier. A downloaded copy in a folder of its own is this program; another
    /// program beside an installed one (in /usr/bin, its manifest under /usr/share/orvane) is not.
    bool isProgram(const std::filesystem::path& program) const;
};

} // namespace ov::app
