#pragma once

#include "core/common/HashCombine.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class JsonDocumentFile;

/// Names the user-defaults suite of a build: the application identifier, optionally followed by
/// "." and an instance name. Each suite is one JSON document "<domain name>.json" in the
/// preferences folder.
struct PreferencesSuite {
    /// The running application's own identifier, as the system's bundle would give it.
    static constexpr const char* applicationIdentifier = "app.orvane.Orvane";

    std::string name;
    /// The running application's identifier; none when it has none.
    std::optional<std::string> ownIdentifier;

    /// `ownIdentifier` is the application's identifier.
    static PreferencesSuite named(std::string name);
    /// "<bundleIdentifier>.<instance>" when an instance name is given and not empty, else the
    /// identifier alone.
    static PreferencesSuite forBuild(const std::string& bundleIdentifier, const std::optional<std::string>& instance);

    /// "$XDG_CONFIG_HOME/orvane", or "~/.config/orvane" when XDG_CONFIG_HOME is unset or not
    /// absolute. Not created here.
    static std::filesystem::path defaultFolder();

    /// Whether the suite is opened under its own name. A name that cannot be a file name ("", ".",
    /// "..", or one holding "/" or a NUL) is refused, as is the application's own identifier (that
    /// is the standard defaults): both open the standard defaults instead.
    bool opensOwnSuite() const;
    /// The document that holds the suite's values, in `folder`.
    std::shared_ptr<JsonDocumentFile> userDefaults(const std::filesystem::path& folder = defaultFolder()) const;

    friend bool operator==(const PreferencesSuite&, const PreferencesSuite&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PreferencesSuite> {
    std::size_t operator()(const ov::PreferencesSuite& suite) const noexcept {
        return ov::hashValues(suite.name, suite.ownIdentifier.value_or(std::string("\0", 1)));
    }
};
