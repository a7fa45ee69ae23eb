#pragma once

#include "transport/computer/TestComputer.h"
#include "wire/control/StatisticsReport.h"

#include <cstdint>

namespace ov::testcomputer {

class ControlTalk;

/// What a speed test of the test computer sends.
struct SpeedTestPlan {
    std::uint32_t bursts = 0;
    std::uint32_t burstBytes = 65'536;
    static constexpr std::uint32_t test = 1;
    static constexpr std::uint8_t stream = 1;
};

/// Prints a statistics report's main figures on one line.
void printStatistics(const wire::StatisticsReport& report);

/// Starts a speed test, sends its bursts on their own video stream and prints the display's report
/// (its outcome and each burst's arrival times); other control messages read meanwhile are passed
/// over (statistics reports printed). 0 when the test completed, 1 otherwise.
int runSpeedTest(const SpeedTestPlan& plan, ControlTalk& control, computer::TestComputerConnection& stream);

} // namespace ov::testcomputer
