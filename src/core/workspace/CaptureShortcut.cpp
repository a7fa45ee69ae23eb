#include "core/workspace/CaptureShortcut.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ov {

namespace {

const std::vector<std::string>& captureKeyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        list.reserve(61);
        for (char c = 'A'; c <= 'Z'; ++c) {
            list.emplace_back(1, c);
        }
        for (char c = '0'; c <= '9'; ++c) {
            list.emplace_back(1, c);
        }
        for (int n = 1; n <= 24; ++n) {
            list.push_back("F" + std::to_string(n));
        }
        list.emplace_back("PrintScreen");
        return list;
    }();
    return names;
}

} // namespace

std::span<const std::string> CaptureKey::names() {
    return captureKeyNames();
}

std::optional<CaptureKey> CaptureKey::fromName(std::string_view name) {
    const auto& list = captureKeyNames();
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        return std::nullopt;
    }
    return CaptureKey(std::string(name));
}

std::optional<int> CaptureKey::functionNumber() const {
    if (name_.size() < 2 || name_.front() != 'F') {
        return std::nullopt;
    }
    int value = 0;
    const char* first = name_.data() + 1;
    const char* last = name_.data() + name_.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<CaptureShortcut> CaptureShortcut::fromStored(std::string_view stored) {
    auto colon = stored.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    auto modifiers = ShortcutModifiers::fromToken(stored.substr(0, colon));
    auto key = CaptureKey::fromName(stored.substr(colon + 1));
    if (!modifiers || !key) {
        return std::nullopt;
    }
    return CaptureShortcut{*modifiers, *key};
}

std::string CaptureShortcut::stored() const {
    return modifiers.token() + ":" + key.name();
}

} // namespace ov
