#pragma once

#include "core/sound/SoundCorrection.h"
#include "core/sound/SoundFormat.h"
#include "core/sound/SoundOutput.h"
#include "core/sound/SoundVolume.h"
#include "core/concurrency/AsyncQueue.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/sound/SoundRecords.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <string>
#include <optional>
#include <span>

namespace ov {

class SoundReceiver;

/// Called on the receiver's delivery queue only; packets in wire order, the end once, last.
class SoundReceiverOutput {
public:
    virtual ~SoundReceiverOutput() = default;
    /// The payload is valid only during the call.
    virtual void soundReceiverDidReceive(SoundReceiver& receiver, const wire::SoundPacket& packet) = 0;
    virtual void soundReceiverDidClose(SoundReceiver& receiver, const ConnectionClosureCause& cause) = 0;
};

/// One sound (or microphone) connection's incoming packets. Attaching after the end reports the
/// end at once, asynchronously on the delivery queue; the receiver drops its output after the end.
class SoundReceiver {
public:
    virtual ~SoundReceiver() = default;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual asio::any_io_executor deliveryQueue() const = 0;
    virtual void attach(std::shared_ptr<SoundReceiverOutput> output) = 0;
    /// Closes with `closedByThisDisplay(sessionEnded)`.
    virtual void close() = 0;
    /// Closes as `close()` does a connection its session does not play while the session goes
    /// on; the end's log line says `why` in place of the cause.
    virtual void refuse(const std::string& why) {
        static_cast<void>(why);
        close();
    }
};

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    /// Throws `SoundDecoderFailure` for a format it cannot produce.
    virtual void prepare(const SoundFormat& format) = 0;
    /// Writes exactly `frames` interleaved 16-bit frames at the start of `destination`; false,
    /// writing nothing, for frames < 1, a destination too small, an empty payload, no `prepare`
    /// or a codec fault.
    virtual bool decode(std::span<const std::uint8_t> payload, std::int64_t frames, std::span<std::uint8_t> destination) = 0;
    virtual void reset() = 0;
};

class SoundEncoder {
public:
    virtual ~SoundEncoder() = default;
    /// Throws `SoundEncoderFailure` for a format it cannot code.
    virtual void prepare(const SoundFormat& format) = 0;
    virtual std::int64_t delayFrames() const = 0;
    /// Bytes written; none when nothing could be coded.
    virtual std::optional<std::int64_t> encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) = 0;
    virtual void reset() = 0;
};

class SoundPlayer;

class SoundPlayerOutput {
public:
    virtual ~SoundPlayerOutput() = default;
    virtual void soundPlayerDidReport(SoundPlayer& player, const SoundPlayerEvent& event) = 0;
};

/// One computer's sound output. `write`, `markSilence`, `apply`, `flush`, `setVolume` and
/// `stopOutput` return at once; `prepare`, `startOutput` and `reading` wait for the playback thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    /// Throws `SoundPlayerFailure`. A second `prepare` first closes what the first built.
    virtual void prepare(const SoundFormat& format, asio::any_io_executor deliveringOn,
                         std::shared_ptr<SoundPlayerOutput> output) = 0;
    /// Frames accepted; 0 when not prepared.
    virtual std::int64_t write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) = 0;
    virtual void markSilence() = 0;
    virtual void apply(const SoundCorrection& correction) = 0;
    virtual void flush() = 0;
    /// Kept across `close` and applied again by the next `prepare`.
    virtual void setVolume(const SoundVolume& volume) = 0;
    /// Throws `SoundPlayerFailure` (`outputFailed(-10867)` without a prepared output).
    virtual void startOutput() = 0;
    virtual void stopOutput() = 0;
    virtual SoundPlayerReading reading() = 0;
    virtual void close() = 0;
};

/// Each call gives an independent player; shareable.
class SoundPlayerFactory {
public:
    virtual ~SoundPlayerFactory() = default;
    virtual std::unique_ptr<SoundPlayer> makePlayer() const = 0;
};

class SoundOutputMonitor {
public:
    virtual ~SoundOutputMonitor() = default;
    /// A new stream that first replays the latest output, then each change.
    virtual AsyncQueue<SoundOutput> outputUpdates() = 0;
};

/// A machine without a sound server: every stream says there is no output and never changes.
class NoSoundOutputMonitor final : public SoundOutputMonitor {
public:
    AsyncQueue<SoundOutput> outputUpdates() override {
        AsyncQueue<SoundOutput> updates;
        updates.push(SoundOutput::none());
        updates.close();
        return updates;
    }
};

class SoundOutputVolumeControl {
public:
    virtual ~SoundOutputVolumeControl() = default;
    /// Returns at once; the change is made on the monitor's queue.
    virtual void setVolume(const SoundVolume& volume) = 0;
};

} // namespace ov
