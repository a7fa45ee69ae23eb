#include "pipeline/microphone/DisplayMicrophoneFlowState.h"

#include <algorithm>

namespace ov {

namespace {

using Senders = std::vector<std::shared_ptr<MicrophoneSender>>;

Senders::iterator findSender(Senders& senders, const MicrophoneSender& sender) {
    return std::find_if(senders.begin(), senders.end(), [&](const auto& held) { return held.get() == &sender; });
}

} // namespace

bool DisplayMicrophoneFlowState::add(std::shared_ptr<MicrophoneSender> sender, bool away) {
    if (away) {
        awayListeners.push_back(std::move(sender));
        return false;
    }
    listeners.push_back(std::move(sender));
    return !capture;
}

bool DisplayMicrophoneFlowState::remove(const MicrophoneSender& sender) {
    std::erase_if(awayListeners, [&](const auto& held) { return held.get() == &sender; });
    const auto found = findSender(listeners, sender);
    if (found == listeners.end()) {
        return false;
    }
    listeners.erase(found);
    return listeners.empty() && capture.has_value();
}

bool DisplayMicrophoneFlowState::setAway(const MicrophoneSender& sender, bool away) {
    Senders& from = away ? listeners : awayListeners;
    Senders& to = away ? awayListeners : listeners;
    const auto found = findSender(from, sender);
    if (found == from.end()) {
        return false;
    }
    to.push_back(std::move(*found));
    from.erase(found);
    return away ? listeners.empty() && capture.has_value() : !capture;
}

void DisplayMicrophoneFlowState::captureStarted(TimeSpan inputLatency) {
    generation = generation.next();
    const std::int64_t microseconds =
        std::clamp<std::int64_t>(inputLatency.nanoseconds() / 1'000, 0, largestInputLatencyMicroseconds);
    capture = Capture{generation, static_cast<std::uint32_t>(microseconds), SoundSequenceNumber::first, 0};
}

std::optional<wire::SoundPacketHeader> DisplayMicrophoneFlowState::packet(std::int64_t frames,
                                                                          MonotonicInstant firstFrameTime,
                                                                          std::int64_t overruns, Senders& to) {
    if (!capture || frames <= 0) {
        return std::nullopt;
    }
    if (overruns > 0) {
        window.recordOverrun();
    }
    wire::SoundPacketHeader header;
    header.format = wire::WireSampleFormat::signed16LittleEndian;
    header.channels = static_cast<std::uint8_t>(format.channels);
    header.flags = overruns > 0 ? wire::SoundPacketFlags::discontinuity() : wire::SoundPacketFlags{};
    header.sampleRate = static_cast<std::uint32_t>(format.sampleRate);
    header.generation = static_cast<std::uint32_t>(capture->generation.value());
    header.sequence = capture->sequence.value;
    header.firstFrameIndex = static_cast<std::uint64_t>(std::max<std::int64_t>(capture->nextFrame, 0));
    header.captureTime = firstFrameTime.nanoseconds();
    header.frameCount = static_cast<std::uint32_t>(std::min(framesPerPacket, frames));
    header.reportedLatency = capture->inputLatency;
    capture->sequence = capture->sequence.next();
    capture->nextFrame = capture->nextFrame > INT64_MAX - frames ? INT64_MAX : capture->nextFrame + frames;
    to.assign(listeners.begin(), listeners.end());
    return header;
}

} // namespace ov
