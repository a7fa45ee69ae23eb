/*
 * Compares each offered report with the last one sent, then sends it, holds it or drops it; the
 * caller must call release at the time a hold names, or the held report stays put.
 */
#include "computer/core/devices/TextFocusOutbox.h"

#include <utility>

namespace ov {

bool TextFocusOutbox::sameField(const std::optional<TextFocusReport>& a,
                                const std::optional<TextFocusReport>& b) noexcept {
    if (!a || !b) {
        return !a && !b;
    }
    return a->frame == b->frame && a->caret == b->caret && a->isSecure == b->isSecure;
}

TextFocusOutbox::Step TextFocusOutbox::sendNow(std::optional<TextFocusReport> report, MonotonicInstant at) {
    if (report && report->reveals) {
        awaitsReveal_ = false;
    }
    sent_ = report;
    sentAt_ = at;
    held_.reset();
    return Step::send(std::move(report));
}

TextFocusOutbox::Step TextFocusOutbox::offer(std::optional<TextFocusReport> report, MonotonicInstant at) {
    if (report && held_ && *held_ && (*held_)->reveals && sameField(report, *held_)) {
        report->reveals = true; // a newer reading of the tapped field still reveals it
    }
    // Focus is back to what was last sent, so a report held in between is outdated and dropped.
    if (sameField(report, sent_) && !(report && report->reveals && awaitsReveal_)) {
        held_.reset();
        return Step::nothing();
    }
    if (!sentAt_ || at >= *sentAt_ + interval) {
        return sendNow(std::move(report), at);
    }
    // Sent at 0 ms, offers at 30 and 60 ms both hold until 100 ms, and only the second goes out.
    held_ = std::move(report);
    return Step::hold(*sentAt_ + interval);
}

TextFocusOutbox::Step TextFocusOutbox::release(MonotonicInstant at) {
    if (!held_ || !sentAt_ || at < *sentAt_ + interval) {
        return Step::nothing();
    }
    auto report = std::move(*held_);
    return sendNow(std::move(report), at);
}

} // namespace ov
