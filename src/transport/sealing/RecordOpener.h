#pragma once

#include "transport/channel/PlaintextPlaces.h"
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
/// plaintext of each record as it completes. A record that arrives in pieces is opened piece by
/// piece as its bytes come, straight into the plaintext buffer, so they are never gathered first;
/// nothing of it is handed out before its tag authenticates it. The buffer grows only as a record's
/// bytes actually arrive (never past 1 MiB) and is reused across records. After a failure it
/// refuses everything. A caller that knows where a record's plaintext belongs (the rest of a frame
/// body section) may lend that memory, and the record is then opened straight into it; its bytes
/// there are still handed out only once the tag authenticates them. Not thread-safe: a sealed
/// channel keeps it under its own lock.
class RecordOpener {
public:
    using Body = wire::FunctionRef<void(std::span<const std::uint8_t>)>;

    RecordOpener(const crypto::SymmetricKey& key, KeyUpdateLimits limits);

    /// Throws `SealingFailure` (`recordTooLarge` as soon as a header over 1 MiB is complete,
    /// `recordRejected` for a record that does not authenticate) and rethrows what `body` throws.
    void open(std::span<const std::uint8_t> bytes, Body body);
    /// `open`, each record's first plaintext bytes opened into the places `lend` offers for it
    /// (asked once a record's header is whole, after the record before it was handed on) and handed
    /// to `body` as the runs lying there, the rest of the record after them. Places that do not fit
    /// in the record are not used.
    void open(std::span<const std::uint8_t> bytes, Body body, PlaintextLender lend);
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
    void openRecords(std::span<const std::uint8_t> bytes, Body& body, const PlaintextLender* lend);
    /// A record whole in the input, opened in one call.
    void complete(std::span<const std::uint8_t> sealedBody, Body& body);
    /// A record arriving in pieces: begun once its header is complete, each piece of its body and
    /// tag opened or kept as it comes, finished when the tag is whole.
    void beginPieces();
    void openPiece(std::span<const std::uint8_t> piece);
    /// Where the record's plaintext from `at` on goes: inside a lent run or, past them, the buffer
    /// (grown as bytes arrive); at most `count` bytes, all in one place.
    std::span<std::uint8_t> plaintextAt(std::size_t at, std::size_t count);
    void finishPieces(Body& body);
    /// Counts the record, replaces the key where the limits say, and hands on its plaintext.
    void deliver(std::size_t length, Body& body);
    [[noreturn]] void reject();

    TrafficKeyState state_;
    crypto::AesGcmCipher cipher_;
    std::array<std::uint8_t, wire::SealedRecord::headerLength> header_{};
    std::size_t headerCount_ = 0;
    /// The plaintext of the record being opened, past what went into lent places.
    std::vector<std::uint8_t> record_;
    /// Where the record being opened begins its plaintext, when lent.
    PlaintextPlaces places_;
    std::array<std::uint8_t, wire::SealedRecord::tagLength> tag_{};
    std::size_t bodyLength_ = 0;
    std::size_t pending_ = 0;
    bool failed_ = false;
};

} // namespace ov
