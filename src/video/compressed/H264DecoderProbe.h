#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/display/PixelSize.h"
#include "core/logging/LogSink.h"
#include "core/time/TimeSpan.h"
#include "ports/frame/CompressedFormatDescription.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ov::video {

/// Answers once per launch whether this machine's hardware decoder (VA-API) takes H.264 at the
/// largest size the display offers, 4096 × 2304. The check runs on its own thread; every asker gets
/// an answer within the deadline, and a real answer is remembered whenever it arrives (a time-out is
/// not: the next asker tries again). The check's thread is the program's thread reaper's; when the
/// executor's context goes before the check has answered, the askers still waiting are dropped.
class H264DecoderProbe : public std::enable_shared_from_this<H264DecoderProbe> {
public:
    struct Answer {
        enum class Case { refused, hardware, notHardware, timedOut };
        Case which = Case::timedOut;
        std::int32_t status = 0; // of `refused`

        std::string summary() const;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    using Reply = std::function<void(Answer)>;

    struct Asking {
        std::int64_t attempt = 0;
        std::vector<Reply> waiting;
        bool isOverdue = false;
    };
    struct Step {
        enum class Case { reply, begin, wait };
        Case which = Case::wait;
        Answer answer;           // of `reply`
        std::int64_t attempt = 0; // of `begin`
    };

    static inline const PixelSize raster{4096, 2304};
    static constexpr TimeSpan standardDeadline = TimeSpan::seconds(2);

    /// `open` runs the check itself on the probe's thread; the overdue check runs on `executor`.
    H264DecoderProbe(std::shared_ptr<ClockService> clock, asio::any_io_executor executor, TimeSpan deadline,
                     std::function<Answer()> open);

    /// The probe's answer, waiting for it when needed; never much longer than the deadline.
    asio::awaitable<Answer> answer(std::shared_ptr<LogSink> log);
    /// Starts the probe when nobody has (what a new compressed assembler does).
    void start(std::shared_ptr<LogSink> log);
    /// The remembered answer, read without waiting.
    std::optional<Answer> remembered() const;

    /// The check itself: a hardware session for the fixed 4096 × 2304 format.
    static Answer openHardwareSession();
    /// The probe's fixed format: High profile, level 5.2, 4096 × 2304.
    static CompressedFormatDescription probeFormat();
    static const std::vector<std::uint8_t>& probeSequenceParameterSet();
    static const std::vector<std::uint8_t>& probePictureParameterSet();

private:
    struct Ledger {
        std::variant<std::monostate, Asking, Answer> state; // unasked, asking, answered
        std::int64_t attempts = 0;
    };
    Step ask(Ledger& ledger, Reply reply);
    void begin(std::int64_t attempt, std::shared_ptr<LogSink> log);

    std::shared_ptr<ClockService> clock_;
    asio::any_io_executor executor_;
    TimeSpan deadline_;
    std::function<Answer()> open_;
    LockedValue<Ledger> ledger_{Ledger{}};
    LockedValue<std::vector<Task<void>>> overdueChecks_{{}};
};

} // namespace ov::video
