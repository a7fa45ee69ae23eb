#pragma once

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "core/logging/RateLimitedLogLimiter.h"
#include "rendering/MainScheduler.h"

#include <memory>
#include <string>

namespace ov::rendering {

/// A warning writer for failures that can repeat on every picture: the first warning goes out at
/// once, repeats within one second are summarised in one line about a second later (the latest
/// text with " (N times)"). Main thread only.
class ThrottledWarning {
public:
    ThrottledWarning(LogSink& log, LogCategory category, ClockService& clock, MainScheduler& main);
    ~ThrottledWarning();
    ThrottledWarning(const ThrottledWarning&) = delete;
    ThrottledWarning& operator=(const ThrottledWarning&) = delete;

    void record(std::string text);

private:
    void write(const LogSummary<std::string>& summary);

    LogSink& log_;
    LogCategory category_;
    ClockService& clock_;
    MainScheduler& main_;
    RateLimitedLogLimiter<std::string> limiter_{TimeSpan::seconds(std::int64_t{1})};
    std::shared_ptr<ThrottledWarning*> self_;
};

} // namespace ov::rendering
