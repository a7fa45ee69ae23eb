#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::video {

/// Joins a row of separate Cb and Cr samples into the interleaved CbCr row of an NV12 surface:
/// `out[2i] = cb[i]`, `out[2i + 1] = cr[i]` for `i < count`. Sixteen sample pairs at a time with the
/// processor's vector unpack where it has one; the rows may have any length and alignment.
/// Reads exactly `count` bytes of each input and writes exactly `2 × count` bytes; allocates nothing.
void interleaveChromaRow(const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* out, std::size_t count) noexcept;

} // namespace ov::video
