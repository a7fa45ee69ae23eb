#include "wire/files/FileVersion.h"

#include "wire/text/Base64.h"

#include <algorithm>

namespace ov::wire {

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
    FileVersion version;
    // Versions compare as text, so "QR==" and "QQ==" must not both read as the same bytes.
    const auto count = Base64::decodeInto(text, version.bytes_, Base64::UnusedBits::mustBeZero);
    if (!count || *count == 0) {
        return std::nullopt;
    }
    version.count_ = *count;
    return version;
}

std::string FileVersion::base64() const {
    return Base64::encode(bytes());
}

}  // namespace ov::wire
