#include "updates/engine/InstallManifest.h"

#include "updates/UpdateFeedConfiguration.h"

#include <fmt/format.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace ov::updates {

namespace fs = std::filesystem;

InstallManifest::Facts InstallManifest::read(const fs::path& manifest) {
    Facts facts;
    struct stat status {};
    if (::stat(manifest.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > (1 << 20)) {
        return facts;
    }
    std::ifstream in(manifest, std::ios::binary);
    const auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (!parsed.is_object()) {
        return facts;
    }
    if (const auto id = parsed.find("identifier"); id != parsed.end() && id->is_string()) {
        facts.identifier = id->get<std::string>();
    }
    std::string build;
    if (const auto b = parsed.find("build"); b != parsed.end() && b->is_string()) {
        build = b->get<std::string>();
    } else if (b != parsed.end() && b->is_number_integer()) {
        build = std::to_string(b->get<std::int64_t>());
    }
    if (const auto v = parsed.find("version"); v != parsed.end() && v->is_string()) {
        facts.version = AppVersion::parse(v->get<std::string>(), build);
    }
    facts.updateKey = UpdateHostFacts::ofManifest(manifest).bundlePublicKey;
    return facts;
}

std::optional<std::string> InstallManifest::checkUnpacked(const fs::path& staging, const AppVersion& expected) {
    const auto program = staging / "bin" / "orvane";
    struct stat facts {};
    if (::lstat(program.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || (facts.st_mode & S_IXUSR) == 0) {
        return std::string("the archive holds no program bin/orvane");
    }
    const auto manifest = staging / "share" / "orvane" / "orvane-manifest.json";
    if (::lstat(manifest.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > (1 << 20)) {
        return std::string("the archive holds no manifest share/orvane/orvane-manifest.json");
    }
    std::ifstream in(manifest, std::ios::binary);
    const auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("version") || !parsed["version"].is_string()) {
        return std::string("the archive's manifest names no version");
    }
    std::string build;
    if (const auto& b = parsed.value("build", nlohmann::json()); b.is_string()) {
        build = b.get<std::string>();
    } else if (b.is_number_integer()) {
        build = std::to_string(b.get<std::int64_t>());
    }
    const auto version = AppVersion::parse(parsed["version"].get<std::string>(), build);
    if (!version || *version != expected) {
        return fmt::format("the archive's manifest is of version {} ({}), not {}", parsed["version"].get<std::string>(),
                           build, expected.description());
    }
    return std::nullopt;
}

} // namespace ov::updates
