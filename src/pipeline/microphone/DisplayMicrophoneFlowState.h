#pragma once

#include "core/sound/DisplaySoundStatistics.h"
#include "core/sound/SoundFormat.h"
#include "core/sound/SoundPacketFacts.h"
#include "core/sound/SoundSequenceNumber.h"
#include "ports/sound/MicrophonePorts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// What the microphone pipeline reports to the microphone hub.
struct DisplayMicrophonePipelineEvent {
    struct CaptureFailed {
        MicrophoneSourceFailure failure;
        friend bool operator==(const CaptureFailed&, const CaptureFailed&) = default;
    };
    struct CaptureStarted {
        friend bool operator==(CaptureStarted, CaptureStarted) = default;
    };
    struct EncoderFailed {
        SoundEncoderFailure failure;
        friend bool operator==(const EncoderFailed&, const EncoderFailed&) = default;
    };
    struct SendRefused {
        friend bool operator==(SendRefused, SendRefused) = default;
    };
    std::variant<CaptureFailed, CaptureStarted, EncoderFailed, SendRefused> value;

    static DisplayMicrophonePipelineEvent captureFailed(MicrophoneSourceFailure failure) { return {CaptureFailed{failure}}; }
    static DisplayMicrophonePipelineEvent captureStarted() { return {CaptureStarted{}}; }
    static DisplayMicrophonePipelineEvent encoderFailed(SoundEncoderFailure failure) { return {EncoderFailed{failure}}; }
    static DisplayMicrophonePipelineEvent sendRefused() { return {SendRefused{}}; }

    friend bool operator==(const DisplayMicrophonePipelineEvent&, const DisplayMicrophonePipelineEvent&) = default;
};

/// The pure state of the display's one microphone pipeline: who listens (and who is held while
/// away), whether capture runs, and the header of each 5 ms packet. Senders are compared by
/// identity. Never reads a clock; steps allocate nothing once the listener lists have grown.
struct DisplayMicrophoneFlowState {
    static constexpr SoundFormat format = SoundFormat::microphone;
    /// 5 ms of the format.
    static constexpr std::int64_t framesPerPacket = 240;
    static constexpr std::int64_t bytesPerPacket = framesPerPacket * 1 * 2;
    static constexpr std::int64_t largestInputLatencyMicroseconds = 5'000'000;

    struct Capture {
        SoundStreamGeneration generation;
        /// Microseconds, 0 to 5 s.
        std::uint32_t inputLatency = 0;
        SoundSequenceNumber sequence;
        std::int64_t nextFrame = 0;
    };

    bool isOpen = true;
    std::vector<std::shared_ptr<MicrophoneSender>> listeners;
    std::vector<std::shared_ptr<MicrophoneSender>> awayListeners;
    std::optional<Capture> capture;
    DisplayMicrophoneWindow window;
    SoundStreamGeneration generation;
    bool hasReportedRefusal = false;

    explicit DisplayMicrophoneFlowState(MonotonicInstant openedAt) : window(openedAt) {}

    /// True when capture must start.
    bool add(std::shared_ptr<MicrophoneSender> sender, bool away);
    /// True when capture must stop.
    bool remove(const MicrophoneSender& sender);
    /// True when capture must stop (going away) or start (coming back).
    bool setAway(const MicrophoneSender& sender, bool away);
    void captureStarted(TimeSpan inputLatency);
    /// The next packet's header, with the listeners it goes to copied into `to` (whose storage is
    /// reused); none without a capture or frames.
    std::optional<wire::SoundPacketHeader> packet(std::int64_t frames, MonotonicInstant firstFrameTime,
                                                  std::int64_t overruns,
                                                  std::vector<std::shared_ptr<MicrophoneSender>>& to);
    bool awaitsCapture() const noexcept { return isOpen && !capture && !listeners.empty(); }
};

} // namespace ov
