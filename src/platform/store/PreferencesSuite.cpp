/*
 * Turns a suite's name into the path of its JSON document, falling back to the standard document
 * when the name is refused.
 */
#include "platform/store/PreferencesSuite.h"
#include "platform/account/HomeFolder.h"

#include "platform/store/JsonDocumentFile.h"

#include <cstdlib>

namespace ov {

namespace {

bool isFileName(const std::string& name) {
    // A slash would lead into another folder, and a NUL would end the path early in system calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

PreferencesSuite PreferencesSuite::named(std::string name) {
    return {std::move(name), std::string(applicationIdentifier)};
}

PreferencesSuite PreferencesSuite::forBuild(const std::string& bundleIdentifier,
                                            const std::optional<std::string>& instance) {
    // An empty instance counts as none, which avoids a name ending in a dot; "a.b" with "two"
    // gives "a.b.two".
    if (instance && !instance->empty()) {
        return named(bundleIdentifier + "." + *instance);
    }
    return named(bundleIdentifier);
}

std::filesystem::path PreferencesSuite::defaultFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is ignored, since a relative one would depend on the working
    // directory.
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        return std::filesystem::path(configHome) / "orvane";
    }
    // With no home folder this gives "/.config/orvane".
    return homeFolder().value_or("/") / ".config" / "orvane";
}

bool PreferencesSuite::opensOwnSuite() const {
    // The suite name becomes a file name: one that could leave the folder is never opened.
    return (!ownIdentifier || *ownIdentifier != name) && isFileName(name);
}

std::shared_ptr<JsonDocumentFile> PreferencesSuite::userDefaults(const std::filesystem::path& folder) const {
    if (opensOwnSuite()) {
        return JsonDocumentFile::shared(folder / (name + ".json"));
    }
    // The own identifier becomes a file name too, so it passes the same check before use.
    const std::string standard =
        ownIdentifier && isFileName(*ownIdentifier) ? *ownIdentifier : std::string(applicationIdentifier);
    return JsonDocumentFile::shared(folder / (standard + ".json"));
}

} // namespace ov
