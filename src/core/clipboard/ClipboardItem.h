#pragma once

#include "core/clipboard/ClipboardDigest.h"
#include "core/clipboard/ClipboardKind.h"
#include "core/common/HashCombine.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ov {

/// One clipboard item that travels, with the digest of its content. The item is immutable so that
/// the digest made with it always matches its bytes.
class ClipboardItem {
public:
    /// The age of an item whose age was not told: the largest unsigned 32-bit count of milliseconds.
    static constexpr TimeSpan unknownAge = TimeSpan::milliseconds(std::int64_t{4'294'967'295});

    /// `age` is how long ago the item was put on the sender's clipboard.
    ClipboardItem(ClipboardKind kind, std::vector<std::uint8_t> bytes, TimeSpan age);

    ClipboardKind kind() const noexcept { return kind_; }
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    TimeSpan age() const noexcept { return age_; }
    const ClipboardDigest& digest() const noexcept { return digest_; }

    /// Compares the digests before the bytes, so that different items of megabytes part early.
    friend bool operator==(const ClipboardItem& a, const ClipboardItem& b) noexcept {
        return a.digest_ == b.digest_ && a.kind_ == b.kind_ && a.age_ == b.age_ && a.bytes_ == b.bytes_;
    }

private:
    ClipboardKind kind_;
    std::vector<std::uint8_t> bytes_;
    TimeSpan age_;
    ClipboardDigest digest_;
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardItem> {
    // The digest stands for the bytes: it is made from them, so equal items hash alike without
    // hashing megabytes again.
    std::size_t operator()(const ov::ClipboardItem& item) const noexcept {
        return ov::hashValues(item.kind(), item.age(), item.digest());
    }
};
