#include "app/ConnectEnvironment.h"

#include "text/ValueFormat.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

namespace ov::app {

namespace {

using Failure = ConnectEnvironment::Failure;

std::unexpected<Failure> missing(std::string_view key) {
    return std::unexpected(Failure{fmt::format("the application manifest has no \"{}\"", key)});
}

/// A required text: present, a string and not empty.
std::expected<std::string, Failure> requiredText(const nlohmann::json& manifest, std::string_view key) {
    const auto found = manifest.find(key);
    if (found == manifest.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return missing(key);
    }
    return found->get<std::string>();
}

/// An optional text: absent when missing, not a string or empty.
std::optional<std::string> optionalText(const nlohmann::json& manifest, std::string_view key) {
    const auto found = manifest.find(key);
    if (found == manifest.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

std::string ConnectEnvironment::shownVersion() const {
    return fmt::format("{} ({})", ValueFormat::marketingVersion(version.marketing), version.build);
}

std::expected<ConnectEnvironment, Failure> ConnectEnvironment::read(const nlohmann::json& manifest) {
    if (!manifest.is_object()) {
        return std::unexpected(Failure{"the application manifest is not a JSON object"});
    }
    ConnectEnvironment environment;
    for (const auto& [key, field] : {std::pair{"identifier", &environment.identifier},
                                     std::pair{"name", &environment.name},
                                     std::pair{"executable", &environment.executable}}) {
        auto text = requiredText(manifest, key);
        if (!text) {
            return std::unexpected(text.error());
        }
        *field = std::move(*text);
    }
    const auto marketing = requiredText(manifest, "version");
    if (!marketing) {
        return std::unexpected(marketing.error());
    }
    // The build number is a text, as bundles keep it; a JSON number is taken as well.
    std::string buildText;
    if (const auto build = manifest.find("build");
        build != manifest.end() && build->is_number_integer() && build->get<std::int64_t>() >= 0) {
        buildText = std::to_string(build->get<std::int64_t>());
    } else if (auto text = requiredText(manifest, "build")) {
        buildText = std::move(*text);
    } else {
        return std::unexpected(text.error());
    }
    const auto version = AppVersion::parse(*marketing, buildText);
    if (!version) {
        return std::unexpected(
            Failure{fmt::format("the application manifest's version \"{}\" ({}) cannot be read", *marketing, buildText)});
    }
    environment.version = *version;

    const auto services = manifest.find("services");
    if (services == manifest.end() || !services->is_array() || services->empty() || !services->front().is_string() ||
        services->front().get_ref<const std::string&>().empty()) {
        return missing("services");
    }
    environment.serviceTypeText = services->front().get<std::string>();

    auto website = requiredText(manifest, "website");
    if (!website) {
        return std::unexpected(website.error());
    }
    environment.website = std::move(*website);
    environment.updateFeed = optionalText(manifest, "updateFeed");
    environment.updatePublicKey = optionalText(manifest, "updatePublicKey");
    return environment;
}

std::expected<ConnectEnvironment, Failure> ConnectEnvironment::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected(Failure{fmt::format("the application manifest {} cannot be read", file.string())});
    }
    // A manifest is a few hundred bytes; anything far larger is not one.
    constexpr std::streamsize limit = 1 << 20;
    std::string text(static_cast<std::size_t>(limit) + 1, '\0');
    in.read(text.data(), limit + 1);
    if (in.gcount() > limit) {
        return std::unexpected(Failure{fmt::format("the application manifest {} is too large", file.string())});
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::unexpected(Failure{fmt::format("the application manifest {} is not JSON", file.string())});
    }
    auto environment = read(parsed);
    if (environment) {
        environment->manifestFile = file;
    }
    return environment;
}

std::vector<std::filesystem::path> ConnectEnvironment::candidates(const std::filesystem::path& executableFolder) {
    return {executableFolder / fileName, executableFolder / ".." / "share" / "orvane" / fileName};
}

std::filesystem::path ConnectEnvironment::locate(const std::filesystem::path& executableFolder) {
    const auto all = candidates(executableFolder);
    for (const auto& candidate : all) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return all.front();
}

bool ConnectEnvironment::isProgram(const std::filesystem::path& program) const {
    if (identifier.empty() || program.filename() != executable) {
        return false;
    }
    const auto other = load(locate(program.parent_path()));
    return other && other->identifier == identifier && other->executable == executable;
}

} // namespace ov::app
