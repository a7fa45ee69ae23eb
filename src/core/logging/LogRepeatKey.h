#pragma once

#include "core/common/HashCombine.h"

#include <cstddef>
#include <functional>
#include <string>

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

