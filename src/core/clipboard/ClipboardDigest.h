#pragma once

#include "core/clipboard/ClipboardKind.h"
#include "core/common/HashCombine.h"

#include <cstdint>
#include <functional>
#include <span>

namespace ov {

/// Identifies an item's content without keeping its bytes, so that an item can be recognised when
/// it comes back. The hash is seeded per run: compare digests only with digests of the same run.
struct ClipboardDigest {
    ClipboardKind kind = ClipboardKind::text;
    std::int64_t length = 0;
    std::int64_t hash = 0;

    ClipboardDigest() = default;
    ClipboardDigest(ClipboardKind kind, std::int64_t length, std::int64_t hash) noexcept
        : kind(kind), length(length), hash(hash) {}
    /// The digest of `bytes`, all of them, in order.
    ClipboardDigest(ClipboardKind kind, std::span<const std::uint8_t> bytes);

    friend bool operator==(const ClipboardDigest&, const ClipboardDigest&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardDigest> {
    std::size_t operator()(const ov::ClipboardDigest& digest) const noexcept {
        return ov::hashValues(digest.kind, digest.length, digest.hash);
    }
};
