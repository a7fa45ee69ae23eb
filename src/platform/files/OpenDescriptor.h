#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace ov {

/// Owns one open descriptor and closes it when released; nothing else closes it. Holders share it
/// through `std::shared_ptr`, so a descriptor stays open while any holder (a running read, say)
/// still uses it.
class OpenDescriptor {
public:
    explicit OpenDescriptor(int raw) noexcept : raw_(raw) {}
    ~OpenDescriptor();
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;

    static std::shared_ptr<OpenDescriptor> make(int raw) { return std::make_shared<OpenDescriptor>(raw); }

    int raw() const noexcept { return raw_; }
    /// The path of the open file as the kernel reports it now; none when that fails or the file
    /// was removed meanwhile.
    std::optional<std::filesystem::path> path() const;

private:
    int raw_;
};

} // namespace ov
