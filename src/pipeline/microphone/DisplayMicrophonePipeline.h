#pragma once

#include "core/concurrency/LockedValue.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/microphone/DisplayMicrophoneFlowState.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ov {

class DisplayMicrophonePipelineOutput {
public:
    virtual ~DisplayMicrophonePipelineOutput() = default;
    virtual void displayMicrophonePipelineDidReport(const DisplayMicrophonePipelineEvent& event) = 0;
};

/// Byte buffers of one packet each, filled by the encoder and lent to the senders again for every
/// packet.
class SoundPacketStorage {
public:
    SoundPacketStorage(std::size_t slots, std::size_t bytesPerSlot)
        : slots_(slots, std::vector<std::uint8_t>(bytesPerSlot, 0)) {}

    template <class Body>
    decltype(auto) fill(std::size_t slot, Body&& body) {
        return body(std::span<std::uint8_t>(slots_[slot]));
    }
    /// The first `bytes` bytes of the slot (the whole slot when it is shorter).
    template <class Body>
    decltype(auto) lend(std::size_t slot, std::size_t bytes, Body&& body) const {
        const auto& held = slots_[slot];
        return body(std::span<const std::uint8_t>(held).first(std::min(bytes, held.size())));
    }

private:
    std::vector<std::vector<std::uint8_t>> slots_;
};

/// Captures this machine's microphone for every listening computer: cuts the sound into 5 ms
/// packets of 16-bit mono samples at 48 kHz, encodes each once into one reusable 480-byte buffer
/// and hands it to every listener that is not away. Capture runs only while such a listener exists.
///
/// Promises: all work runs on the pipeline's own serial queue (a strand over the given executor);
/// steady capture allocates nothing per packet: one buffer serves every packet and every sender,
/// and the list of senders a packet goes to is copied into storage kept from packet to packet.
class DisplayMicrophonePipeline final : public std::enable_shared_from_this<DisplayMicrophonePipeline> {
public:
    static constexpr TimeSpan drainInterval = TimeSpan::milliseconds(std::int64_t{5});

    static std::shared_ptr<DisplayMicrophonePipeline> make(const asio::any_io_executor& executor,
                                                           std::unique_ptr<MicrophoneSource> source,
                                                           std::unique_ptr<SoundEncoder> encoder,
                                                           PipelineEnvironment environment,
                                                           std::unique_ptr<DisplayMicrophonePipelineOutput> output);
    ~DisplayMicrophonePipeline();
    DisplayMicrophonePipeline(const DisplayMicrophonePipeline&) = delete;
    DisplayMicrophonePipeline& operator=(const DisplayMicrophonePipeline&) = delete;

    const asio::any_io_executor& queue() const noexcept { return queue_; }

    // Queued on `queue()`.
    void add(std::shared_ptr<MicrophoneSender> sender, bool away);
    void setAway(std::shared_ptr<MicrophoneSender> sender, bool away);
    void restartCapture();
    void close();

    // Any thread, under the state lock.
    /// Open, not capturing, and some listener is not away.
    bool awaitsCapture() const;
    DisplayMicrophoneStatistics closeStatisticsWindow();

    class Relay;

private:
    struct Private {};

public:
    DisplayMicrophonePipeline(Private, const asio::any_io_executor& executor, std::unique_ptr<MicrophoneSource> source,
                              std::unique_ptr<SoundEncoder> encoder, PipelineEnvironment environment,
                              std::unique_ptr<DisplayMicrophonePipelineOutput> output);

private:
    friend class Relay;

    void makeTimer();
    void startCapture();
    bool stopCapture();
    void drainDue();
    void didDrain(const SoundChunk& chunk);
    void didFail(const MicrophoneSourceFailure& failure);
    void senderDidClose(MicrophoneSender& sender);
    void report(const DisplayMicrophonePipelineEvent& event);

    asio::any_io_executor queue_;
    std::unique_ptr<MicrophoneSource> source_;
    std::unique_ptr<SoundEncoder> encoder_;
    PipelineEnvironment environment_;
    std::unique_ptr<DisplayMicrophonePipelineOutput> output_;
    LockedValue<DisplayMicrophoneFlowState> state_;
    LockedValue<SoundPacketStorage> storage_;
    /// Made by `make` before the pipeline is handed out and never replaced: read without a lock.
    std::unique_ptr<PipelineTimer> drainTimer_;
    /// The listeners of the packet being sent; its storage is kept. Used on the queue only.
    std::vector<std::shared_ptr<MicrophoneSender>> fanOut_;
    /// The source and the senders keep it, to report on their queues; it holds the pipeline weakly.
    std::shared_ptr<Relay> relay_;
};

} // namespace ov
