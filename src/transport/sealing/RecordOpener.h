#pragma once

#include "transport/crypto/Crypto.h"
#include "transport/sealing/TrafficKeyState.h"
#include "wire/framing/FunctionRef.h"
#include "wire/framing/SealedRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// Opens one direction of a connection: takes the received bytes split anywhere and hands out the
/// plaintext of each record as it completes. Its buffer grows only as a record's bytes actually
/// arrive (never past 1 MiB and a tag) and is reused across records. After a failure it refuses
/// everything. Not thread-safe: a sealed channel keeps it under its own lock.
class RecordOpener {
public:
    using Body = wire::FunctionRef<void(std::span<const std::uint8_t>)>;

    RecordOpener(const crypto::SymmetricKey& key, KeyUpdateLimits limits);

    /// Throws `SealingFailure` (`recordTooLarge` as soon as a header over 1 MiB is complete,
    /// `recordRejected` for a record that does not authenticate) and rethrows what `body` throws.
    void open(std::span<const std::uint8_t> bytes, Body body);
    /// The plaintext when `data` holds exactly one whole record and nothing more; none otherwise.
    std::optional<std::vector<std::uint8_t>> openOnlyRecord(std::span<const std::uint8_t> data);

    /// True once a record's first header byte arrived and until the record opened.
    bool isInsideRecord() const noexcept { return headerCount_ > 0; }
    /// How many more bytes the record begun needs (the rest of its header, or of its body and tag);
    /// 0 between records.
    std::size_t awaitedBytes() const noexcept {
        if (headerCount_ == 0) {
            return 0;
        }
        return headerCount_ < header_.size() ? header_.size() - headerCount_ : bodyLength_ - pending_;
    }
    const TrafficKeyState& state() const noexcept { return state_; }

private:
    void complete(std::span<const std::uint8_t> sealedBody, Body& body);

    TrafficKeyState state_;
    crypto::AesGcmCipher cipher_;
    std::array<std::uint8_t, wire::SealedRecord::headerLength> header_{};
    std::size_t headerCount_ = 0;
    std::vector<std::uint8_t> record_;
    std::size_t bodyLength_ = 0;
    std::size_t pending_ = 0;
    bool failed_ = false;
};

} // namespace ov
