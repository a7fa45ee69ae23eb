#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ov {

/// SipHash-2-4 of `bytes` under a 128-bit `key`: a keyed 64-bit hash that whoever does not know
/// the key cannot steer into collisions.
std::uint64_t sipHash24(const std::array<std::uint8_t, 16>& key, std::span<const std::uint8_t> bytes) noexcept;

/// The process's seeded hash: SipHash-2-4 under a key drawn from the secure random source once per
/// run. Its results mean something only within the run that made them; never store or send them.
std::uint64_t processHash(std::span<const std::uint8_t> bytes);

} // namespace ov
