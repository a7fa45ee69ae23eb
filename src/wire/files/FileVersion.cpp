#include "wire/files/FileVersion.h"

#include <algorithm>

namespace ov::wire {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int sextet(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<FileVersion> FileVersion::make(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty() || bytes.size() > maximumBytes) {
        return std::nullopt;
    }
    FileVersion version;
    std::copy(bytes.begin(), bytes.end(), version.bytes_.begin());
    version.count_ = bytes.size();
    return version;
}

std::optional<FileVersion> FileVersion::fromBase64(std::string_view text) noexcept {
    // The length test comes first, so nothing below depends on how long the peer's text was.
    if (text.empty() || text.size() > maximumTextBytes || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    if (text.size() / 4 * 3 - padding > maximumBytes) {
        return std::nullopt;
    }
    FileVersion version;
    std::size_t out = 0;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        const std::size_t dataChars = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int value = 0;
            if (i < dataChars) {
                value = sextet(text[at + i]);
                if (value < 0) {
                    return std::nullopt;
                }
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        const std::size_t produced = dataChars - 1;
        // Bits behind the last whole byte must be zero: "QR==" and "QQ==" are not the same version.
        if (produced == 1 && (group & 0xFFFF) != 0) return std::nullopt;
        if (produced == 2 && (group & 0xFF) != 0) return std::nullopt;
        for (std::size_t i = 0; i < produced; ++i) {
            version.bytes_[out++] = static_cast<std::uint8_t>(group >> (16 - 8 * i));
        }
    }
    version.count_ = out;
    return version;
}

std::string FileVersion::base64() const {
    std::string text;
    text.reserve((count_ + 2) / 3 * 4);
    for (std::size_t at = 0; at < count_; at += 3) {
        const std::size_t n = std::min<std::size_t>(3, count_ - at);
        std::uint32_t group = static_cast<std::uint32_t>(bytes_[at]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes_[at + 1]) << 8;
        if (n > 2) group |= bytes_[at + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(n > 1 ? alphabet[(group >> 6) & 63] : '=');
        text.push_back(n > 2 ? alphabet[group & 63] : '=');
    }
    return text;
}

}  // namespace ov::wire
