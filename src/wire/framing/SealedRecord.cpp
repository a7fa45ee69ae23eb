/*
 * Frames sealed records and counts what a traffic key has sealed; no encryption happens here.
 * Writing and reading share one length limit, so a header produced by header or writeHeader is
 * also accepted by readHeader. The usage counter is the one part that keeps state between calls.
 */
#include "wire/framing/SealedRecord.h"

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

void checkLength(std::int64_t length) {
    if (length > SealedRecord::maximumPlaintextLength) {
        throw WireError::recordTooLarge(static_cast<std::uint64_t>(length),
                                        static_cast<std::uint64_t>(SealedRecord::maximumPlaintextLength));
    }
}

std::uint32_t headerValue(std::int64_t length) { return length < 0 ? 0 : static_cast<std::uint32_t>(length); }

}  // namespace

std::array<std::uint8_t, SealedRecord::headerLength> SealedRecord::header(std::int64_t plaintextLength) {
    checkLength(plaintextLength);
    std::array<std::uint8_t, headerLength> out{};
    bytes::storeLE32(out, 0, headerValue(plaintextLength));
    return out;
}

std::size_t SealedRecord::writeHeader(std::int64_t plaintextLength, std::span<std::uint8_t> out) {
    checkLength(plaintextLength);
    if (out.size() < headerLength) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(headerLength), static_cast<std::int64_t>(out.size()));
    }
    bytes::storeLE32(out, 0, headerValue(plaintextLength));
    return headerLength;
}

std::int64_t SealedRecord::readHeader(std::span<const std::uint8_t> in) {
    if (in.size() < headerLength) {
        throw WireError::truncated(static_cast<std::int64_t>(headerLength), static_cast<std::int64_t>(in.size()));
    }
    // The unsigned value widens to 64 bits before the check, so a header of FF FF FF FF is refused
    // as too large instead of turning negative.
    const std::uint32_t length = bytes::loadLE32(in, 0);
    checkLength(length);
    return length;
}

std::array<std::uint8_t, SealedRecord::nonceLength> SealedRecord::nonce(std::uint64_t counter) noexcept {
    std::array<std::uint8_t, nonceLength> out{};
    // Bytes 0 to 3 stay zero, so counter 1 gives 01 at index 4 and zeros elsewhere. AES-GCM needs
    // a counter that never repeats under one key.
    bytes::storeLE64(out, 4, counter);
    return out;
}

bool SealingKeyUsage::count(std::int64_t plaintextLength) noexcept {
    const auto added = plaintextLength < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(plaintextLength);
    // Saturate rather than wrap, so an absurd count still asks for a new key.
    bytes = (bytes > UINT64_MAX - added) ? UINT64_MAX : bytes + added;
    records += 1;
    // Whichever limit is reached first ends the key: 16,384 records of 1 MiB reach 2^34 bytes,
    // while empty records advance just the record count.
    if (bytes >= bytesPerKey || records >= recordsPerKey) {
        bytes = 0;
        records = 0;
        return true;
    }
    return false;
}

}  // namespace ov::wire
