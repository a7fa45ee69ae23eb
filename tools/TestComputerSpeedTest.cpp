#include "TestComputerSpeedTest.h"

#include "ControlTalk.h"
#include "TestComputerVideo.h"

#include "wire/control/ControlMessage.h"
#include "wire/control/SpeedTestMessages.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::testcomputer {

void printStatistics(const wire::StatisticsReport& report) {
    const auto figure = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    fmt::print("received statistics report: window {} us, frames {}, bytes {}, refused {}, clock aligned {}\n",
               figure(report.window), figure(report.frames), figure(report.bytes), figure(report.refusedFrames),
               report.clockAligned ? (*report.clockAligned ? "yes" : "no") : "-");
}

int runSpeedTest(const SpeedTestPlan& plan, ControlTalk& control, computer::TestComputerConnection& stream) {
    wire::SpeedTestStart start;
    start.test = SpeedTestPlan::test;
    start.stream = SpeedTestPlan::stream;
    start.bursts = plan.bursts;
    start.burstBytes = plan.burstBytes;
    control.connection().sendControl(wire::ControlMessage(start));
    const std::vector<std::uint8_t> body(plan.burstBytes, 0x5a);
    for (std::uint32_t index = 0; index < plan.bursts; ++index) {
        wire::FrameHeader header;
        header.sequence = index;
        header.content.value = wire::SpeedTestPayload{SpeedTestPlan::test, plan.burstBytes};
        sendVideoFrame(stream, header, body, {});
    }
    fmt::print("sent {} bursts of {} bytes\n", plan.bursts, plan.burstBytes);
    for (;;) {
        const auto message = control.next();
        if (const auto* statistics = message.message.as<wire::StatisticsReport>()) {
            printStatistics(*statistics);
        }
        const auto* report = message.message.as<wire::SpeedTestReport>();
        if (report == nullptr || report->test != SpeedTestPlan::test) {
            continue;
        }
        fmt::print("speed test {}: {} bursts timed\n",
                   report->outcome ? std::string(wire::toToken(*report->outcome)) : std::string("no outcome"),
                   report->arrivals.size());
        for (const auto& arrival : report->arrivals) {
            fmt::print("burst {} first byte {} last byte {}\n", arrival.sequence, arrival.firstByte, arrival.lastByte);
        }
        return report->outcome == wire::WireSpeedTestOutcome::completed ? 0 : 1;
    }
}

} // namespace ov::testcomputer
