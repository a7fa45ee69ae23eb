#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/time/TimeSpan.h"
#include "ports/sound/SoundPorts.h"

#include <cstdint>

namespace ov {

/// The capture could not be built or started (with its status), or there is no microphone.
struct MicrophoneSourceFailure {
    enum class Case { captureFailed, noInputDevice };
    Case which = Case::noInputDevice;
    std::int32_t status = 0; // of `captureFailed`
    friend bool operator==(const MicrophoneSourceFailure&, const MicrophoneSourceFailure&) = default;
};

/// The answer of one microphone `send`.
enum class MicrophoneSendOutcome {
    queued,           // waits for the connection
    droppedOldest,    // waits; the oldest waiting packet was dropped, the new oldest follows a gap
    connectionClosed, // nothing queued
    malformed,        // header and payload disagree; nothing queued
};

class MicrophoneSource;

class MicrophoneSourceOutput {
public:
    virtual ~MicrophoneSourceOutput() = default;
    virtual void microphoneSourceDidDrain(MicrophoneSource& source, const SoundChunk& chunk) = 0;
    virtual void microphoneSourceDidFail(MicrophoneSource& source, const MicrophoneSourceFailure& failure) = 0;
};

class MicrophoneSource {
public:
    virtual ~MicrophoneSource() = default;
    virtual TimeSpan inputLatency() const = 0;
    /// Builds and starts the capture; throws `MicrophoneSourceFailure`.
    virtual void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) = 0;
    /// Takes up to `maximumFrames` captured frames; when it took any, hands them to the output as
    /// one chunk on the calling thread before returning. 0 without calling the output otherwise.
    virtual std::int64_t drain(std::int64_t maximumFrames) = 0;
    virtual void stop() = 0;
};

class MicrophoneSender;

class MicrophoneSenderOutput {
public:
    virtual ~MicrophoneSenderOutput() = default;
    virtual void microphoneSenderDidClose(MicrophoneSender& sender, const ConnectionClosureCause& cause) = 0;
};

/// Sends coded microphone packets over one computer's microphone connection. `send` never
/// blocks: at most `maximumPacketsWaiting` packets wait, and a new one beyond that pushes out the
/// oldest. Output calls run on the delivery queue only.
class MicrophoneSender {
public:
    virtual ~MicrophoneSender() = default;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual asio::any_io_executor deliveryQueue() const = 0;
    virtual std::int64_t maximumPacketsWaiting() const = 0;
    virtual void attach(std::shared_ptr<MicrophoneSenderOutput> output) = 0;
    /// The bytes are copied before it returns and written later, in the order of sending.
    virtual MicrophoneSendOutcome send(const OutboundSoundPacket& packet) = 0;
    /// Closes with `closedByThisDisplay(sessionEnded)`.
    virtual void close() = 0;
};

/// Whether this machine has a microphone to lend: the sound server's default input, unless that only
/// listens to an output (a monitor).
class MicrophonePresence {
public:
    virtual ~MicrophonePresence() = default;
    /// The latest answer, then every change; a slow reader skips to the newest.
    virtual AsyncQueue<bool> presenceUpdates() = 0;
};

/// Whether a packet's header and payload agree: the header is valid and states the payload's length.
bool isWellFormed(const OutboundSoundPacket& packet) noexcept;

} // namespace ov
