/*
 * Appends each entry and its key to two vectors in step under one mutex, so that one index finds
 * both. Readers take the same mutex and return values of their own, which stay valid while other
 * threads go on recording.
 */
#include "core/logging/testing/RecordingLogSink.h"

#include <algorithm>

namespace ov {

void RecordingLogSink::record(LogEntry entry) {
    const std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // An empty place keeps the two vectors the same length; without it `keyOf` would pair later
    // entries with the wrong key.
    keys_.emplace_back();
}

void RecordingLogSink::recordRepeatable(LogEntry entry, LogRepeatKey key) {
    const std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    keys_.emplace_back(std::move(key));
}

std::optional<LogRepeatKey> RecordingLogSink::keyOf(std::string_view fragment) const {
    const std::lock_guard lock(mutex_);
    for (std::size_t index = entries_.size(); index > 0; --index) {
        if (entries_[index - 1].message.find(fragment) != std::string::npos) {
            // The newest match decides even when it came without a key: an older match that has
            // one is not looked for.
            return keys_[index - 1];
        }
    }
    return std::nullopt;
}

std::vector<LogEntry> RecordingLogSink::entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> RecordingLogSink::messages(LogCategory category) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const LogEntry& entry : entries_) {
        if (entry.category == category) {
            result.push_back(entry.message);
        }
    }
    return result;
}

bool RecordingLogSink::contains(std::string_view fragment) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [fragment](const LogEntry& entry) {
        return entry.message.find(fragment) != std::string::npos;
    });
}

void RecordingLogSink::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    keys_.clear();
}

} // namespace ov
