#pragma once

#include "transport/computer/TestComputer.h"

#include <cstdint>

namespace ov::testcomputer {

class ControlTalk;

/// The test computer's sound: a 1 kHz tone, loud enough to hear and to measure on the display's
/// output, in the wire's 16-bit stereo form.
struct ToneSound {
    static constexpr std::uint32_t rate = 48'000;
    static constexpr std::uint32_t packetFrames = 480;
    static constexpr double frequency = 1'000;
    static constexpr double amplitude = 0.5;

    /// Quiet after the tone: a computer whose sound goes quiet goes on sending packets flagged
    /// silent rather than closing its sound connection, so the display plays out what it holds.
    static constexpr int quietPackets = 50;

    /// Sends `packets` packets of 10 ms on `sound`, then `quietPackets` silent ones, each when its
    /// first frame would have been captured, with that instant (this machine's monotonic clock) as
    /// its capture time. Until each is due, `control` beats and answers the display's clock probes,
    /// as a computer does all along: with the offset the answers give, the display maps the capture
    /// instants onto its own clock and corrects its playout rate.
    static void send(computer::TestComputerConnection& sound, ControlTalk& control, int packets);
};

} // namespace ov::testcomputer
