/*
 * Turns a version's JSON manifest into facts, and judges whether a staging folder holds the
 * announced program. Both entry points test file type and size before they open the manifest, and
 * parse it without exceptions. They share one reader for the version but differ in strictness:
 * `read` leaves out what it cannot find, while `checkUnpacked` stops at the first test that fails
 * and returns its text.
 */
#include "updates/engine/InstallManifest.h"

#include "updates/UpdateFeedConfiguration.h"

#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace ov::updates {

namespace fs = std::filesystem;

namespace {

/// The version a manifest states, as written ("version" a string, "build" a string or a whole
/// number) and as read; none without a "version" string.
struct StatedVersion {
    // Kept as written, so a refusal can quote a version that did not parse.
    std::string text;
    std::string build;
    std::optional<AppVersion> version;
};

std::optional<StatedVersion> statedVersion(const nlohmann::json& manifest) {
    const auto v = manifest.find("version");
    if (v == manifest.end() || !v->is_string()) {
        return std::nullopt;
    }
    StatedVersion stated{v->get<std::string>(), {}, std::nullopt};
    // The number 2 and the string "2" both give "2"; a missing build, or one such as 2.5, reaches
    // the parser as empty text.
    if (const auto b = manifest.find("build"); b != manifest.end() && b->is_string()) {
        stated.build = b->get<std::string>();
    } else if (b != manifest.end() && b->is_number_integer()) {
        stated.build = std::to_string(b->get<std::int64_t>());
    }
    stated.version = AppVersion::parse(stated.text, stated.build);
    return stated;
}

} // namespace

InstallManifest::Facts InstallManifest::read(const fs::path& manifest) {
    Facts facts;
    struct stat status {};
    // `stat` follows a manifest that is itself a link, unlike the `lstat` in `checkUnpacked`.
    // Exactly 1048576 bytes still pass.
    if (::stat(manifest.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > (1 << 20)) {
        return facts;
    }
    std::ifstream in(manifest, std::ios::binary);
    // With `false` as the last argument, malformed text gives a discarded value, which is no
    // object, instead of an exception.
    const auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (!parsed.is_object()) {
        return facts;
    }
    if (const auto id = parsed.find("identifier"); id != parsed.end() && id->is_string()) {
        facts.identifier = id->get<std::string>();
    }
    if (const auto stated = statedVersion(parsed)) {
        facts.version = stated->version;
    }
    facts.updateKey = UpdateHostFacts::ofManifest(manifest).bundlePublicKey;
    return facts;
}

std::optional<std::string> InstallManifest::checkUnpacked(const fs::path& staging, const AppVersion& expected) {
    const auto program = staging / "bin" / "orvane";
    struct stat facts {};
    // `lstat` refuses a link named bin/orvane even where it leads to an executable.
    if (::lstat(program.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || (facts.st_mode & S_IXUSR) == 0) {
        return std::string("the archive holds no program bin/orvane");
    }
    const auto manifest = staging / "share" / "orvane" / "orvane-manifest.json";
    if (::lstat(manifest.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > (1 << 20)) {
        return std::string("the archive holds no manifest share/orvane/orvane-manifest.json");
    }
    std::ifstream in(manifest, std::ios::binary);
    const auto parsed = nlohmann::json::parse(in, nullptr, false);
    const auto stated = parsed.is_object() ? statedVersion(parsed) : std::nullopt;
    if (!stated) {
        return std::string("the archive's manifest names no version");
    }
    // A version that did not parse is refused like a different one.
    if (!stated->version || *stated->version != expected) {
        return fmt::format("the archive's manifest is of version {} ({}), not {}", stated->text, stated->build,
                           expected.description());
    }
    return std::nullopt;
}

} // namespace ov::updates
