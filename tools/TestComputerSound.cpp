#include "TestComputerSound.h"

#include "ControlTalk.h"

#include "wire/media/SoundPacketHeader.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::testcomputer {

void ToneSound::send(computer::TestComputerConnection& sound, ControlTalk& control, int packets) {
    std::vector<std::uint8_t> samples(std::size_t{packetFrames} * 2 * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < packets + quietPackets; ++index) {
        const bool quiet = index >= packets;
        const std::uint64_t firstFrame = static_cast<std::uint64_t>(index) * packetFrames;
        for (std::uint32_t frame = 0; frame < packetFrames; ++frame) {
            const double phase =
                2 * std::numbers::pi * frequency * static_cast<double>((firstFrame + frame) % rate) / rate;
            const auto value = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(phase)));
            const auto bits = static_cast<std::uint16_t>(value);
            for (std::size_t channel = 0; channel < 2; ++channel) {
                const std::size_t at = (std::size_t{frame} * 2 + channel) * 2;
                samples[at] = static_cast<std::uint8_t>(bits & 0xFF);
                samples[at + 1] = static_cast<std::uint8_t>(bits >> 8);
            }
        }
        const auto captured = start + std::chrono::microseconds(std::int64_t{index} * 10'000);
        control.serviceUntil(captured);
        wire::SoundPacketHeader header;
        header.format = wire::WireSampleFormat::signed16LittleEndian;
        header.channels = 2;
        header.sampleRate = rate;
        header.frameCount = packetFrames;
        header.sequence = static_cast<std::uint32_t>(index);
        header.firstFrameIndex = firstFrame;
        header.captureTime = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(captured.time_since_epoch()).count());
        if (quiet) {
            header.flags = wire::SoundPacketFlags::silence();
        }
        if (!sound.sendSound(header, quiet ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(samples))) {
            throw std::runtime_error("the tone's sound packet " + std::to_string(index) + " is not a valid packet");
        }
    }
}

} // namespace ov::testcomputer
