#pragma once

#include "core/common/HashCombine.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// One key=value field of a statistics log line.
struct StatisticsField {
    std::string key;
    std::string value;

    /// "key=value" fields joined by single spaces; an empty list gives an empty line.
    static std::string line(const std::vector<StatisticsField>& fields);
    /// The inverse: split at spaces (no other white space), empty pieces dropped, each piece split
    /// at its first "="; a piece without "=" or with an empty key is dropped.
    static std::vector<StatisticsField> fields(std::string_view line);

    friend bool operator==(const StatisticsField&, const StatisticsField&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::StatisticsField> {
    std::size_t operator()(const ov::StatisticsField& f) const noexcept { return ov::hashValues(f.key, f.value); }
};
