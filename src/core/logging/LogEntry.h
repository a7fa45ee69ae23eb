#pragma once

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
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        mix(static_cast<std::size_t>(entry.level));
        mix(static_cast<std::size_t>(entry.category));
        return seed;
    }
};
