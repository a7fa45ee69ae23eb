#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/sound/SoundVolume.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/sound/DisplaySoundFlowState.h"
#include "ports/sound/SoundPorts.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// Receives a sound pipeline's events, on the pipeline's queue.
class DisplaySoundPipelineOutput {
public:
    virtual ~DisplaySoundPipelineOutput() = default;
    virtual void displaySoundPipelineDidReport(const DisplaySoundPipelineEvent& event) = 0;
};

/// The decoder of an Opus stream and what it carries from packet to packet.
struct SoundPacketDecoding {
    /// 60 ms at 48,000 frames a second, the longest packet decoded.
    static constexpr std::int64_t largestFrames = 2880;

    std::unique_ptr<SoundDecoder> decoder;
    /// Decoded samples land here; made once, reused for every packet.
    std::vector<std::uint8_t> samples;
    std::optional<std::uint32_t> generation;
    /// The decoder must be reset before the next Opus packet is decoded.
    bool resetsBeforeSound = false;
    /// The next packet that decodes is flagged discontinuous.
    bool marksDiscontinuity = false;

    explicit SoundPacketDecoding(std::unique_ptr<SoundDecoder> decoder);
};

/// Plays one computer's sound: takes the packets of one sound connection, decodes Opus packets,
/// hands each to `DisplaySoundFlowState` and performs the returned effects on the sound player in
/// a fixed order; a 250 ms clock loop keeps the playout in step between packets.
///
/// Promises: every player call runs on `queue()`, the receiver's delivery queue; `start`, `stop`,
/// `pause`, `setVolume` and `updateClockOffset` hop onto it in call order; the player is closed
/// exactly once, when the flow ends, and the ending event (if any) is reported once. A packet is
/// played only when its payload holds the frames its header states; a short or undecodable packet
/// is dropped and the next one that plays is marked discontinuous. Steady playout allocates nothing:
/// the decode buffer is made once.
class DisplaySoundPipeline final : public std::enable_shared_from_this<DisplaySoundPipeline> {
public:
    static std::shared_ptr<DisplaySoundPipeline> make(std::shared_ptr<SoundReceiver> receiver,
                                                      std::unique_ptr<SoundPlayer> player, SoundPlayoutMargin margin,
                                                      std::unique_ptr<SoundDecoder> decoder,
                                                      PipelineEnvironment environment,
                                                      std::unique_ptr<DisplaySoundPipelineOutput> output);
    ~DisplaySoundPipeline();
    DisplaySoundPipeline(const DisplaySoundPipeline&) = delete;
    DisplaySoundPipeline& operator=(const DisplaySoundPipeline&) = delete;

    const asio::any_io_executor& queue() const noexcept { return queue_; }

    // Queued on `queue()`.
    /// Prepares the decoder and the player and starts receiving.
    void start();
    /// Ends the flow, closes the player and the receiver.
    void stop();
    void pause(bool paused);
    void setVolume(const SoundVolume& volume);
    void updateClockOffset(const std::optional<ClockOffsetEstimate>& estimate);

    // At once, under the state lock.
    void updatePictureLatency(std::optional<TimeSpan> latency);
    /// The link's round-trip variance; stored as the flow's link margin.
    void updateLinkJitter(std::optional<TimeSpan> roundTripVariance);
    SoundPlayoutMargin playoutMargin() const;
    double driftLoopShare() const;
    DisplaySoundStatistics closeStatisticsWindow();
    DisplaySoundFlowState::Phase phase() const;

    class Relay;

private:
    struct Private {};

public:
    DisplaySoundPipeline(Private, std::shared_ptr<SoundReceiver> receiver, std::unique_ptr<SoundPlayer> player,
                         SoundPlayoutMargin margin, std::unique_ptr<SoundDecoder> decoder,
                         PipelineEnvironment environment, std::unique_ptr<DisplaySoundPipelineOutput> output);

private:
    friend class Relay;

    void makeTimer();
    void prepare();
    void end(std::optional<DisplaySoundPipelineEvent> event);
    void received(const wire::SoundPacket& packet);
    void play(const wire::SoundPacketHeader& header, wire::SoundPacketFlags flags, std::span<const std::uint8_t> samples);
    /// Decodes one Opus packet and plays it; false when it could not be decoded.
    bool decode(SoundPacketDecoding& decoding, const wire::SoundPacket& packet);
    void perform(const DisplaySoundEffects& effects, std::span<const std::uint8_t> samples, std::int64_t frames);
    void clockLoopDue();
    void playerDidReport(const SoundPlayerEvent& event);

    asio::any_io_executor queue_;
    /// The receiver's own posted reports keep it too.
    std::shared_ptr<SoundReceiver> receiver_;
    std::unique_ptr<SoundPlayer> player_;
    PipelineEnvironment environment_;
    std::unique_ptr<DisplaySoundPipelineOutput> output_;
    LockedValue<DisplaySoundFlowState> state_;
    /// Both absent without a decoder: Opus packets are then dropped and the statistics carry no
    /// decode failures.
    std::unique_ptr<LockedValue<SoundPacketDecoding>> decoding_;
    std::unique_ptr<LockedValue<std::int64_t>> decodeFailures_;
    /// A 16-bit packet was too short to play; the next one that plays follows a gap. Queue only.
    bool pcmMarksDiscontinuity_ = false;
    /// Made by `make` before the pipeline is handed out and never replaced: read without a lock.
    std::unique_ptr<PipelineTimer> clockLoop_;
    /// The receiver and the player keep it, to report on their queues; it holds the pipeline weakly.
    std::shared_ptr<Relay> relay_;
};

} // namespace ov
