/*
 * Turns configured text and the program's manifest into an update configuration, and lists what
 * keeps it from being used. Feed address and key are trimmed on the way in, as is the manifest's
 * key, so later comparisons are not upset by stray blanks. The address is judged by libcurl's URL
 * parser and the key by its decoded length and its match with the manifest. A separate function
 * builds a program version from the two version texts of a feed item.
 */
#include "updates/UpdateFeedConfiguration.h"

#include "wire/text/Base64.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace ov::updates {

namespace {

// Lets unique_ptr release the URL handle on every early return of feedURL.
struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

} // namespace

std::string_view message(UpdateFeedProblem problem) noexcept {
    switch (problem) {
    case UpdateFeedProblem::missingFeedAddress:
        return "no appcast address is configured";
    case UpdateFeedProblem::insecureFeedAddress:
        return "the appcast address is not an https URL";
    case UpdateFeedProblem::missingPublicKey:
        return "no public EdDSA key is configured";
    case UpdateFeedProblem::malformedPublicKey:
        return "the public EdDSA key is not a base64 Ed25519 key";
    case UpdateFeedProblem::publicKeyNotInBundle:
        return "the application manifest has no \"updatePublicKey\" entry, which is where the update engine reads "
               "its public key";
    case UpdateFeedProblem::publicKeyDiffersFromBundle:
        return "the configured public EdDSA key differs from the \"updatePublicKey\" entry of the application "
               "manifest";
    }
    // Reached only by a value outside the enum, which gets an empty text.
    return "";
}

std::string_view trimmed(std::string_view text) noexcept {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // The result is a view into the caller's text, which must outlive it. For "\t k1 \n" first is
    // 2 and last is 3, so two characters remain.
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

UpdateHostFacts UpdateHostFacts::ofManifest(const std::filesystem::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        return {};
    }
    // A manifest is a few hundred bytes; anything far larger is not one.
    constexpr std::streamsize limit = 1 << 20;
    std::string text(static_cast<std::size_t>(limit) + 1, '\0');
    // One byte more than the limit is asked for, so that an oversized file shows itself: 1,048,576
    // bytes pass, 1,048,577 do not. A shorter file sets the stream's fail bit, which is harmless
    // because only gcount is used.
    in.read(text.data(), limit + 1);
    if (in.gcount() > limit) {
        return {};
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so ends at the next test.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        return {};
    }
    const auto entry = parsed.find(engineKeyEntry);
    if (entry == parsed.end() || !entry->is_string()) {
        return {};
    }
    const auto key = trimmed(entry->get_ref<const std::string&>());
    if (key.empty()) {
        return {};
    }
    // Copies the key, since the view points into parsed, which ends with this function.
    return UpdateHostFacts{std::string(key)};
}

std::optional<UpdateFeedConfiguration> UpdateFeedConfiguration::make(std::optional<std::string_view> feedAddress,
                                                                     std::optional<std::string_view> publicEDKey) {
    UpdateFeedConfiguration configuration{std::string(trimmed(feedAddress.value_or(""))),
                                          std::string(trimmed(publicEDKey.value_or("")))};
    // Only when both are blank is there no configuration at all. With just one given, a
    // configuration is returned and problems() names the missing half.
    if (configuration.feedAddress.empty() && configuration.publicEDKey.empty()) {
        return std::nullopt;
    }
    return configuration;
}

std::optional<std::string> UpdateFeedConfiguration::feedURL() const {
    // libcurl reads "https:///path" as a host "path"; an address without an authority has no host.
    if (const auto slashes = feedAddress.find("://");
        slashes != std::string::npos && feedAddress.compare(slashes + 3, 1, "/") == 0) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    // Without a flag for a default scheme, libcurl refuses an address that has none.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, feedAddress.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string lower(std::unique_ptr<char, TextFree>(scheme).get());
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "https") {
        return std::nullopt;
    }
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::unique_ptr<char, TextFree> ownedHost(host);
    if (host == nullptr || *host == '\0') {
        return std::nullopt;
    }
    // Gives back the address as configured, not a form rebuilt by libcurl.
    return feedAddress;
}

std::vector<UpdateFeedProblem> UpdateFeedConfiguration::problems(const UpdateHostFacts& host) const {
    std::vector<UpdateFeedProblem> found;
    if (feedAddress.empty()) {
        found.push_back(UpdateFeedProblem::missingFeedAddress);
    } else if (!feedURL()) {
        found.push_back(UpdateFeedProblem::insecureFeedAddress);
    }
    // Address and key are judged separately, so at most one problem of each is reported. The order
    // matters within this chain: the key must decode to the 32 bytes of an Ed25519 key before it
    // is compared, as text, with the manifest's, and that one must exist before it is read.
    if (publicEDKey.empty()) {
        found.push_back(UpdateFeedProblem::missingPublicKey);
    } else if (const auto key = wire::Base64::decode(publicEDKey); !key || key->size() != 32) {
        found.push_back(UpdateFeedProblem::malformedPublicKey);
    } else if (!host.bundlePublicKey) {
        found.push_back(UpdateFeedProblem::publicKeyNotInBundle);
    } else if (*host.bundlePublicKey != publicEDKey) {
        found.push_back(UpdateFeedProblem::publicKeyDiffersFromBundle);
    }
    return found;
}

std::optional<AppVersion> feedItemVersion(std::string_view appcastVersion, std::string_view displayVersion) {
    // The display version wins; the appcast version stands in only when the display version cannot
    // be parsed.
    auto marketing = MarketingVersion::parse(displayVersion);
    if (!marketing) {
        marketing = MarketingVersion::parse(appcastVersion);
    }
    if (!marketing) {
        return std::nullopt;
    }
    std::int64_t build = 0;
    auto text = trimmed(appcastVersion);
    // std::from_chars accepts no leading plus, so one is dropped here.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            text = {};
        }
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    // The first call proves that the whole text is a number, the second that it fits: an
    // overflowing number also ends at `end` but reports an error. Beside a readable display
    // version, "+42" gives build 42, while "1.2" stops at the dot and "0" is below 1, so both
    // leave build 0.
    if (!text.empty() && std::from_chars(text.data(), end, value).ptr == end &&
        std::from_chars(text.data(), end, value).ec == std::errc{} && value >= 1) {
        build = value;
    }
    return AppVersion{std::move(*marketing), build};
}

} // namespace ov::updates
