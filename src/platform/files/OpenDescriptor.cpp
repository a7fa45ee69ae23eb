/*
 * Closes the owned descriptor once, on destruction or replacement, and asks procfs for its current
 * path.
 */
#include "platform/files/OpenDescriptor.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include <unistd.h>

namespace ov {

OpenDescriptor::~OpenDescriptor() {
    if (raw_ >= 0) {
        ::close(raw_);
    }
}

OpenDescriptor& OpenDescriptor::operator=(OpenDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep its dead number.
    if (this != &other) {
        if (raw_ >= 0) {
            ::close(raw_);
        }
        raw_ = std::exchange(other.raw_, -1);
    }
    return *this;
}

std::optional<std::filesystem::path> OpenDescriptor::path() const {
    const auto link = fmt::format("/proc/self/fd/{}", raw_);
    std::array<char, 4096> buffer{};
    const auto count = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // `readlink` cuts long targets silently, so a full buffer (4096 bytes) counts as failure while
    // 4095 passes; an empty result would break `front()` below.
    if (count <= 0 || static_cast<std::size_t>(count) >= buffer.size()) {
        return std::nullopt;
    }
    const std::string_view text(buffer.data(), static_cast<std::size_t>(count));
    // Anything but an absolute path (an anonymous file, a removed file) cannot be handed on.
    if (text.front() != '/' || text.ends_with(" (deleted)")) {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

} // namespace ov
