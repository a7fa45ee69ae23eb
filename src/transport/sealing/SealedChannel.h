#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/channel/ByteChannel.h"
#include "transport/sealing/KeySchedule.h"
#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ov {

class ByteSource;

/// The sealer and the opener of one sealed connection, each under its own lock so that reading and
/// writing never wait for each other. The sealer's lock is held while a record is sealed and handed
/// to the byte channel, so records leave in the order of their counters whatever thread sends.
class SealedChannel {
public:
    explicit SealedChannel(const TrafficKeys& keys, KeyUpdateLimits limits = KeyUpdateLimits::standard());

    LockedValue<RecordSealer>& sealer() noexcept { return sealer_; }
    LockedValue<RecordOpener>& opener() noexcept { return opener_; }

    /// Seals any amount of bytes cut into records of at most 1 MiB (none gives one empty record)
    /// and sends them in order; `processed` rides on the last record. Throws `SealingFailure`;
    /// records already sent stay sent and `processed` is then never called.
    void writeCut(std::span<const std::uint8_t> bytes, ByteChannel& channel, ByteChannel::Processed processed);
    /// Seals the plaintext that lies in `record` between the header's and the tag's room, where it
    /// lies, and sends the record from there: `record` is the channel's until `processed` has run
    /// or been dropped. Throws `SealingFailure` (nothing is sent then).
    void writeInPlace(std::span<std::uint8_t> record, ByteChannel& channel, ByteChannel::Processed processed);

    /// Without a sealing, sends the bytes as they are; with one, as exactly one record (over 1 MiB
    /// throws `recordTooLarge`).
    static void write(std::span<const std::uint8_t> bytes, SealedChannel* sealing, ByteChannel& channel,
                      ByteChannel::Processed processed);

    /// Opens received bytes that must hold exactly one whole record (a handshake's proof).
    std::optional<std::vector<std::uint8_t>> openOnlyRecord(std::span<const std::uint8_t> data);

    /// The sealed source over this sealing's opener, or the plain source when there is none.
    static std::unique_ptr<ByteSource> byteSource(std::shared_ptr<SealedChannel> sealing);

private:
    LockedValue<RecordSealer> sealer_;
    LockedValue<RecordOpener> opener_;
};

} // namespace ov
