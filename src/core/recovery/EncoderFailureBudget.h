#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/logging/LogSummary.h"
#include "core/logging/RateLimitedLogLimiter.h"
#include "core/session/SessionEndCause.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// The growing delay before a failed capture or device check is tried again.
struct CaptureRetry {
    static constexpr std::array<TimeSpan, 4> delays{TimeSpan::seconds(std::int64_t{1}), TimeSpan::seconds(std::int64_t{2}),
                                                    TimeSpan::seconds(std::int64_t{5}), TimeSpan::seconds(std::int64_t{10})};

    std::int64_t failures = 0;

    /// Counts a failure; 1 s, 2 s, 5 s, then 10 s for every later one.
    TimeSpan failed() noexcept;

    bool operator==(const CaptureRetry&) const = default;
};

enum class EncoderFailureKind { submissionRejected, outputRejected, outputMissing };
template <>
struct EnumTokens<EncoderFailureKind> {
    static constexpr std::array<std::string_view, 3> tokens{"submissionRejected", "outputRejected", "outputMissing"};
};

struct EncoderFailure {
    EncoderFailureKind kind = EncoderFailureKind::submissionRejected;
    std::int32_t status = 0;
    bool operator==(const EncoderFailure&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::EncoderFailure> {
    std::size_t operator()(const ov::EncoderFailure& f) const noexcept { return ov::hashValues(f.kind, f.status); }
};

namespace ov {

struct EncoderFailureAction {
    struct EndSession {
        SessionEndCause cause;
        bool operator==(const EndSession&) const = default;
    };
    struct KeepEncoding {
        bool operator==(const KeepEncoding&) const = default;
    };
    struct RecreateSession {
        bool operator==(const RecreateSession&) const = default;
    };
    std::variant<EndSession, KeepEncoding, RecreateSession> value;
    bool operator==(const EncoderFailureAction&) const = default;
};

struct EncoderFailureDecision {
    EncoderFailureAction action;
    RateLimitedLogLimiter<EncoderFailure>::Decision log;
    bool operator==(const EncoderFailureDecision&) const = default;
};

/// Decides, for each failed or dropped frame of a hardware encoder, whether to keep encoding, to
/// recreate the compression session (once in the budget's life), or to end the media session; and
/// keeps the failure log to one line a second.
class EncoderFailureBudget {
public:
    static constexpr std::int64_t consecutiveFailureLimit = 30;
    static constexpr std::int64_t sessionRecreationLimit = 1;
    static constexpr TimeSpan logInterval = TimeSpan::seconds(std::int64_t{1});

    EncoderFailureBudget() : log_(logInterval) {}

    EncoderFailureDecision recordFailure(const EncoderFailure& failure, MonotonicInstant now);
    EncoderFailureAction recordDroppedFrame() noexcept { return countFailure(); }
    void recordSuccess() noexcept { consecutiveFailures_ = 0; }
    void sessionRecreated() noexcept;
    std::optional<LogSummary<EncoderFailure>> flushLog(MonotonicInstant now) { return log_.flush(now); }

    std::int64_t consecutiveFailures() const noexcept { return consecutiveFailures_; }
    std::int64_t sessionRecreations() const noexcept { return sessionRecreations_; }

    bool operator==(const EncoderFailureBudget&) const = default;

private:
    EncoderFailureAction countFailure() noexcept;

    std::int64_t consecutiveFailures_ = 0;
    std::int64_t sessionRecreations_ = 0;
    RateLimitedLogLimiter<EncoderFailure> log_;
};

} // namespace ov
