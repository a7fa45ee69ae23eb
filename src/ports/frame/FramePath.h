#pragma once

#include "core/format/FormatOffer.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/frame/FrameRecords.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ov::wire {
struct FrameHeader;
struct FrameBodyChunk;
struct WireTileLimits;
} // namespace ov::wire

namespace ov {

struct StreamProfile;
class FrameReceiver;
class FrameDecoder;

/// Memory a body sink lends for the next body bytes to be read into where they belong, with what
/// keeps that memory alive until the read that fills it has ended.
struct FrameBodyDestination {
    std::span<std::uint8_t> bytes;
    std::shared_ptr<const void> keepAlive;
};

/// Takes one frame body, chunk by chunk: section 0 before section 1, offsets without gaps. Copies
/// what it needs before returning. A chunk it cannot place marks the frame broken and the rest is
/// ignored; the assembler then reports the frame as failed. Empty chunks are ignored.
class FrameBodySink {
public:
    virtual ~FrameBodySink() = default;
    virtual void write(const wire::FrameBodyChunk& chunk) = 0;
    /// Where the body bytes of `section` from `offset` on (at most `length` of them) belong exactly as
    /// they travel, so that a receiver can read them straight there: at most `length` bytes, none
    /// when this sink keeps another layout or expects other bytes of that section next. The second
    /// section may be asked for before the first is whole (a sealed record that runs on from one
    /// section into the next is opened into both); the chunks still come in order. The bytes still go
    /// through `write` afterwards, as a chunk that lies in this memory, which the sink takes in place.
    /// A sink that closes meanwhile ignores that chunk as any other; the memory stays valid through
    /// `keepAlive`.
    virtual FrameBodyDestination destinationFor(int section, std::size_t offset, std::size_t length) {
        (void)section;
        (void)offset;
        (void)length;
        return {};
    }
};

/// A sink whose owner outlives every frame it is lent for (a sink of static storage, a test's own
/// object): lent without keeping anything alive.
inline std::shared_ptr<FrameBodySink> unownedSink(FrameBodySink* sink) noexcept {
    return std::shared_ptr<FrameBodySink>(std::shared_ptr<FrameBodySink>{}, sink);
}

/// How a frame's body ended: all of it received, or not (the stream closed or the frame was dropped
/// before its last byte).
enum class FrameEnd { complete, abandoned };

/// Called on the receiver's delivery queue, one frame at a time, in wire order. The receiver holds
/// its output weakly: whoever made the output keeps it, and an output gone is told nothing more.
class FrameReceiverOutput {
public:
    virtual ~FrameReceiverOutput() = default;
    /// A frame begins. With no sink the body is read and discarded and nothing more is said of it.
    /// The receiver keeps the sink it is lent until it has told the frame's end (or dropped the
    /// frame at its close), so what the pointer shares keeps the sink alive that long: an output
    /// that lets go of its assembler meanwhile (a pipeline that stops mid-frame) leaves the sink
    /// whole for the rest of the body, which it then ignores.
    virtual std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver& receiver,
                                                                    const wire::FrameHeader& header) = 0;
    /// The end of a frame given a sink, told exactly once for each such frame: before the next
    /// header and before `didClose`. A frame in progress when the stream closes ends `abandoned`.
    virtual void frameReceiverDidEnd(FrameReceiver& receiver, const wire::FrameHeader& header, FrameEnd end) = 0;
    /// Always the last callback.
    virtual void frameReceiverDidClose(FrameReceiver& receiver, const ConnectionClosureCause& cause) = 0;
};

/// Reads one video stream's frames and hands each to its output. Nothing is read before the first
/// `attach`; attaching to a closed receiver delivers `didClose` at once (on the delivery queue).
/// The output is held weakly and locked once per callback (a frame's end goes to the output that
/// began it), so a receiver never keeps its output alive and no cycle runs through it. The receiver
/// drops its output after `didClose`.
class FrameReceiver {
public:
    virtual ~FrameReceiver() = default;
    /// 0 to 15.
    virtual std::uint8_t streamIndex() const = 0;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual asio::any_io_executor deliveryQueue() const = 0;
    virtual void attach(std::weak_ptr<FrameReceiverOutput> output) = 0;
    /// The largest frame body accepted from now on.
    virtual void limitFrameLength(std::uint32_t byteCount) = 0;
    /// The tile dimensions accepted in tile updates from now on.
    virtual void admitTiles(const wire::WireTileLimits& limits) = 0;
    /// Closes with `closedByThisDisplay(sessionEnded)`.
    virtual void close() = 0;
};

/// Turns announced frames into display samples. Called on the receiver's delivery queue; per
/// stream: `prepare`, then per frame `beginFrame` and, after an accepted begin, one `endFrame`
/// (a `beginFrame` while a frame is open drops that frame first).
class FrameAssembler {
public:
    virtual ~FrameAssembler() = default;
    virtual std::vector<FormatOffer> offers() const = 0;
    /// Returns when `offers` is final.
    virtual asio::awaitable<void> settle() { co_return; }
    /// Throws `FrameAssemblyFailure` (`unsupportedStream` for a profile it cannot take).
    virtual void prepare(const StreamProfile& profile, CaptureGeneration generation) = 0;
    virtual FrameAssemblyStart beginFrame(const wire::FrameHeader& header) = 0;
    /// Ends the open frame. A complete frame becomes a sample, or the failure that kept it from
    /// being one; an abandoned frame gives back what it held (its surface) and answers
    /// `incompleteBody`, as does a frame that was never open.
    virtual FrameAssemblyResult endFrame(FrameEnd end) = 0;
    /// When present, samples go through this decoder before they are presented.
    virtual FrameDecoder* decoder() { return nullptr; }
};

class FrameDecoderOutput {
public:
    virtual ~FrameDecoderOutput() = default;
    virtual void frameDecoderDidFinish(FrameDecoder& decoder, FrameAssemblyResult result,
                                       std::optional<OverlayPicture> pairedWith) = 0;
};

/// Decodes compressed samples on its own thread and reports on the attached queue. The output is
/// held weakly and locked once per report; a report for an output gone is dropped.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    virtual void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FrameDecoderOutput> output) = 0;
    /// The overlay travels with the frame unchanged.
    virtual void decode(DisplaySample sample, std::optional<OverlayPicture> pairedWith) = 0;
    /// Starts a new epoch: decodes handed in before it produce no output.
    virtual void reset() = 0;
};

} // namespace ov
