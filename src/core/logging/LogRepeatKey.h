#pragma once

#include "core/common/HashCombine.h"
#include "core/logging/LogSink.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace ov {

/// Names a line that a computer can make the program write as often as it likes (a refused files
/// request, a message of an unknown kind): the kind of line, a constant of the program, and the
/// computer it comes from (its address, its key).
struct LogRepeatKey {
    std::string kind;
    std::string source;

    bool operator==(const LogRepeatKey&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::LogRepeatKey> {
    std::size_t operator()(const ov::LogRepeatKey& key) const noexcept { return ov::hashValues(key.kind, key.source); }
};



namespace ov {

/// What a sink that limits repeated lines adds to `LogSink` (the application's sink does): of the
/// entries of one key, it writes the first few in a while and then one line with the count of
/// those it left out (see `RepeatedLogLimiter`).
class RepeatLimitingLogSink {
public:
    virtual void recordRepeatable(LogEntry entry, LogRepeatKey key) = 0;

protected:
    RepeatLimitingLogSink() = default;
    RepeatLimitingLogSink(const RepeatLimitingLogSink&) = default;
    RepeatLimitingLogSink& operator=(const RepeatLimitingLogSink&) = default;
    ~RepeatLimitingLogSink() = default;
};

/// Records an entry of a kind a computer can have written as often as it likes (a refused request,
/// a message of an unknown kind), named by `key`: limited when the sink limits repeats, else
/// recorded as any other.
inline void recordRepeatable(LogSink& sink, LogEntry entry, LogRepeatKey key) {
    if (auto* limiting = dynamic_cast<RepeatLimitingLogSink*>(&sink)) {
        limiting->recordRepeatable(std::move(entry), std::move(key));
        return;
    }
    sink.record(std::move(entry));
}

} // namespace ov
