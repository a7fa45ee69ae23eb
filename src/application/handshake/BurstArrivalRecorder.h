#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/time/MonotonicInstant.h"
#include "ports/frame/FramePath.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/media/FrameContent.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// What a burst recorder tells its session.
namespace BurstArrivalEvents {
struct Received {
    std::uint32_t test = 0;
    std::int64_t count = 0;
    friend bool operator==(const Received&, const Received&) = default;
};
struct Completed {
    std::uint32_t test = 0;
    std::vector<wire::SpeedTestArrival> arrivals;
    friend bool operator==(const Completed&, const Completed&) = default;
};
struct Interrupted {
    std::uint32_t test = 0;
    std::vector<wire::SpeedTestArrival> arrivals;
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
};
} // namespace BurstArrivalEvents

using BurstArrivalEvent =
    std::variant<BurstArrivalEvents::Received, BurstArrivalEvents::Completed, BurstArrivalEvents::Interrupted>;

/// The limits of a speed test the display takes part in. A computer chooses the number and size
/// of the bursts; nothing the display holds for a test grows beyond what one report can carry.
struct SpeedTestLimits {
    SpeedTestLimits() = delete;

    /// The most arrivals a recorder keeps: what one report carries.
    static constexpr std::size_t maximumArrivals = wire::SpeedTestReport::maximumArrivals;
    /// The most bursts a test may expect; a larger request is timed up to this count.
    static constexpr std::int64_t maximumBursts = wire::SpeedTestStart::maximumBursts;
    static constexpr std::uint32_t frameHeaderBytes = 128;

    /// The frame length a burst needs: its body and the frame header, held to 32 bits.
    static constexpr std::uint32_t burstFrameLength(std::uint32_t burstBytes) noexcept {
        const std::uint64_t sum = std::uint64_t{burstBytes} + frameHeaderBytes;
        return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
    }
    /// The bursts a test expects, held to `maximumBursts` and at least 1.
    static constexpr std::int64_t expectedBursts(std::uint32_t requested) noexcept {
        const std::int64_t bursts = requested;
        return bursts < 1 ? 1 : (bursts > maximumBursts ? maximumBursts : bursts);
    }
};

/// Takes the bodies of burst frames so that they are read off the connection and dropped.
class DiscardingBodySink final : public FrameBodySink {
public:
    static DiscardingBodySink& shared() noexcept;
    void write(const wire::FrameBodyChunk&) override {}
};

/// Times the burst frames of one speed test on one video stream: when each frame's first byte
/// (its header) and last byte arrived. Called on the stream's delivery queue and on the session
/// actor; its state is guarded by its own lock, always taken after the stream's. Once finished
/// (completed, stopped, closed or adopted) it hands out no sinks and reports nothing more.
///
/// An early recorder (one made before the session started the test, with no expected count) keeps
/// at most `SpeedTestLimits::maximumArrivals`; later bursts of an unknown test are not timed.
class BurstArrivalRecorder {
public:
    using Report = std::function<void(BurstArrivalEvent)>;

    struct Burst {
        std::uint64_t sequence = 0;
        MonotonicInstant firstByte;
    };
    struct State {
        std::vector<wire::SpeedTestArrival> arrivals;
        std::optional<Burst> burst;
        bool isFinished = false;
        std::int64_t reportedPercent = -1;
    };

    /// `expectedBursts` none makes an early recorder. The expected count is held to
    /// `SpeedTestLimits::maximumBursts`, and so is the room reserved for arrivals.
    BurstArrivalRecorder(std::uint32_t test, std::optional<std::int64_t> expectedBursts, const ClockService& clock,
                         Report report);

    std::uint32_t test() const noexcept { return test_; }
    std::optional<std::int64_t> expectedBursts() const noexcept { return expectedBursts_; }

    /// A sink for a frame of this test; none for another test or once finished.
    FrameBodySink* bodySink(const wire::FrameHeader& header, const wire::SpeedTestPayload& payload);
    /// The frame ended: complete, its last byte arrived and the progress event, if any, is
    /// reported; abandoned, its burst is not counted.
    void end(const wire::FrameHeader& header, FrameEnd ending);
    /// Takes over an early recorder's arrivals and unfinished burst; the early one is finished.
    void adopt(BurstArrivalRecorder& early);
    /// Ends recording without an event and returns the arrivals.
    std::vector<wire::SpeedTestArrival> stop();
    /// Ends recording; none when it had already finished.
    std::optional<std::vector<wire::SpeedTestArrival>> streamClosed();
    /// The stream closed: unless already finished, reports `interrupted` with the arrivals so far.
    void closeStream();

    bool isFinished() const;

private:
    std::optional<BurstArrivalEvent> progress(State& state) const;
    bool hasRoom(const State& state) const noexcept;

    std::uint32_t test_;
    std::optional<std::int64_t> expectedBursts_;
    const ClockService& clock_;
    Report report_;
    LockedValue<State> state_;
};

/// The report that ends a speed test: at most what one report carries.
wire::SpeedTestReport speedTestReport(std::uint32_t test, wire::WireSpeedTestOutcome outcome,
                                      std::vector<wire::SpeedTestArrival> arrivals);

} // namespace ov
