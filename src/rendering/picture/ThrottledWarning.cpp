/*
 * Writes a repeating warning through a rate limiter, which answers each text with a line to write
 * now, a request for a later flush, or nothing because a flush is already scheduled.
 */
#include "rendering/picture/ThrottledWarning.h"

#include "core/common/Overloaded.h"

#include <fmt/format.h>

namespace ov::rendering {

ThrottledWarning::ThrottledWarning(LogSink& log, LogCategory category, ClockService& clock, MainScheduler& main)
    : log_(log), category_(category), clock_(clock), main_(main), self_(std::make_shared<ThrottledWarning*>(this)) {}

// Posted tasks cannot be withdrawn here, so they hold self_ weakly and look through it; the null
// covers a task that still finds the shared pointer alive.
ThrottledWarning::~ThrottledWarning() { *self_ = nullptr; }

void ThrottledWarning::record(std::string text) {
    const auto decision = limiter_.record(std::move(text), clock_.now());
    std::visit(Overloaded{[&](const RateLimitedLogLimiter<std::string>::Report& report) { write(report.summary); },
                          [&](const RateLimitedLogLimiter<std::string>::ScheduleFlush& flush) {
                              std::weak_ptr<ThrottledWarning*> weak = self_;
                              main_.postAfter(flush.after, [weak] {
                                  const auto self = weak.lock();
                                  if (!self || *self == nullptr) {
                                      return;
                                  }
                                  ThrottledWarning& writer = **self;
                                  // The limiter may have nothing left to tell, and then no line is
                                  // written.
                                  if (const auto summary = writer.limiter_.flush(writer.clock_.now())) {
                                      writer.write(*summary);
                                  }
                              });
                          },
                          [](const RateLimitedLogLimiter<std::string>::FlushAlreadyScheduled&) {}},
               decision);
}

void ThrottledWarning::write(const LogSummary<std::string>& summary) {
    // One occurrence is written as it stands; three give the latest text followed by " (3 times)".
    if (summary.occurrences < 2) {
        log_.warning(category_, summary.latestDetail);
    } else {
        log_.warning(category_, fmt::format("{} ({} times)", summary.latestDetail, summary.occurrences));
    }
}

} // namespace ov::rendering
