#include "computer/core/support/SupportArticle.h"

#include "core/common/StoredForm.h"

#include <algorithm>

namespace ov::computer {

OV_DEFINE_STORED_ENUM(SupportArticle)

std::string_view supportPath(SupportArticle article) noexcept {
    switch (article) {
    case SupportArticle::camera:
        return "camera";
    case SupportArticle::sharedSmoothnessFields:
        return "statistics";
    }
    return {};
}

std::optional<std::string_view> supportAnchor(SupportArticle article) noexcept {
    if (article == SupportArticle::sharedSmoothnessFields) {
        return "share-results";
    }
    return std::nullopt;
}

namespace {

// A URL this code can take apart: a scheme ("https:"), then no space or control character anywhere.
// Anything else is left as it is rather than guessed at.
bool splitsIntoComponents(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto isSchemeCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.';
    };
    const auto scheme = url.substr(0, colon);
    const bool startsWithLetter = (scheme.front() >= 'a' && scheme.front() <= 'z') ||
                                  (scheme.front() >= 'A' && scheme.front() <= 'Z');
    if (!startsWithLetter || !std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

// The base with `component` appended to its path as a folder; a query or fragment stays after it.
std::string appendingFolder(std::string_view base, std::string_view component) {
    const auto tailStart = std::min(base.find('?'), base.find('#'));
    const auto head = base.substr(0, std::min(tailStart, base.size()));
    const auto tail = tailStart < base.size() ? base.substr(tailStart) : std::string_view{};
    std::string page(head);
    if (page.empty() || page.back() != '/') {
        page += '/';
    }
    page += component;
    page += '/';
    page += tail;
    return page;
}

} // namespace

std::string supportAddress(SupportArticle article, std::string_view base) {
    std::string page = appendingFolder(base, supportPath(article));
    const auto anchor = supportAnchor(article);
    if (!anchor || !splitsIntoComponents(page)) {
        return page;
    }
    page.erase(std::min(page.find('#'), page.size()));
    page += '#';
    page += *anchor;
    return page;
}

} // namespace ov::computer
