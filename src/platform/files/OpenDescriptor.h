#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace ov {

/// Owns one open descriptor and closes it when released or replaced; nothing else closes it. Moved
/// from, it owns nothing. A walk's folders have one owner each; a descriptor that running calls use
/// while another thread may let go of it (a reader's file, an upload's part file) is shared through
/// `std::shared_ptr`, so it stays open while any holder still uses it.
class OpenDescriptor {
public:
    explicit OpenDescriptor(int raw) noexcept : raw_(raw) {}
    ~OpenDescriptor();
    OpenDescriptor(OpenDescriptor&& other) noexcept : raw_(std::exchange(other.raw_, -1)) {}
    OpenDescriptor& operator=(OpenDescriptor&& other) noexcept;
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;

    int raw() const noexcept { return raw_; }
    /// The path of the open file as the kernel reports it now; none when that fails or the file
    /// was removed meanwhile.
    std::optional<std::filesystem::path> path() const;

private:
    int raw_;
};

} // namespace ov
