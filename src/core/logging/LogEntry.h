#pragma once

#include "core/common/HashCombine.h"
#include "core/logging/LogCategory.h"
#include "core/logging/LogLevel.h"

#include <cstddef>
#include <functional>
#include <string>

namespace ov {

/// One log record as the caller wrote it; the message may span several lines.
struct LogEntry {
    LogLevel level = LogLevel::info;
    LogCategory category = LogCategory::app;
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::LogEntry> {
    std::size_t operator()(const ov::LogEntry& entry) const noexcept {
        return ov::hashValues(entry.level, entry.category, entry.message);
    }
};
