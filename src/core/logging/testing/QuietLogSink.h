#pragma once

#include "core/logging/LogSink.h"

namespace ov {

/// A sink for benchmarks and tests that passes over every entry: nothing is kept, so a long run
/// costs no memory and no lock for what it logs. `RecordingLogSink`, beside it, keeps the entries
/// for a test that reads them.
class QuietLogSink final : public LogSink {
public:
    void record(LogEntry) override {}
};

} // namespace ov
