#pragma once

#include "core/input/KeyboardEvent.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// Paces the text focus reports sent to a touch display: at most one per `interval`, the newest
/// waiting in between, unchanged reports not sent again unless a tap asks for the field to be
/// revealed. An absent report (no field has focus) is a report like any other.
class TextFocusOutbox {
public:
    static constexpr TimeSpan interval = TimeSpan::milliseconds(100);

    struct Step {
        enum class Kind { send, hold, nothing };

        Kind kind = Kind::nothing;
        std::optional<TextFocusReport> report; ///< send: the report, or that no field has focus
        MonotonicInstant until;                ///< hold: call `release` then

        static Step send(std::optional<TextFocusReport> report) { return {Kind::send, std::move(report), {}}; }
        static Step hold(MonotonicInstant until) { return {Kind::hold, std::nullopt, until}; }
        static Step nothing() { return {}; }

        friend bool operator==(const Step&, const Step&) = default;
    };

    TextFocusOutbox() = default;

    /// The person tapped the display: the next revealing report goes out even if unchanged.
    void tapped() noexcept { awaitsReveal_ = true; }
    Step offer(std::optional<TextFocusReport> report, MonotonicInstant at);
    Step release(MonotonicInstant at);

    /// Frame, caret and secrecy: whether the report reveals does not make it another report.
    static bool sameField(const std::optional<TextFocusReport>& a, const std::optional<TextFocusReport>& b) noexcept;

    friend bool operator==(const TextFocusOutbox&, const TextFocusOutbox&) = default;

private:
    Step sendNow(std::optional<TextFocusReport> report, MonotonicInstant at);

    std::optional<TextFocusReport> sent_;
    std::optional<MonotonicInstant> sentAt_;
    std::optional<std::optional<TextFocusReport>> held_;
    bool awaitsReveal_ = false;
};

} // namespace ov
