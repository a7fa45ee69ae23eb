#pragma once

#include "core/logging/HashMix.h"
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
        std::size_t seed = std::hash<std::string>{}(entry.message);
        seed = ov::logging_detail::hashMix(seed, static_cast<std::size_t>(entry.level));
        seed = ov::logging_detail::hashMix(seed, static_cast<std::size_t>(entry.category));
        return seed;
    }
};
