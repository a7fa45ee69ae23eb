#pragma once

#include "core/common/HashCombine.h"
#include "core/peer/ConnectionSource.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ov {

/// Names a line that a computer can make the program write as often as it likes (a refused files
/// request, a message of an unknown kind): the kind of line, a constant of the program, and the
/// computer it comes from (its address, its key). `origin` names the address whose share of the log
/// the line takes, whatever computer it names (empty: none known); it says where the line is charged,
/// not which line it is, so two keys of one kind and source are the same key wherever they come from.
/// `own` says the computer it names is the person's own (approved for something, or its picture
/// lasted): its keys are its own, taken from no share of its origin's; a key bound to a stranger
/// gives it no such thing. Like the origin, it says where a key is counted, not
/// which key it is.
struct LogRepeatKey {
    std::string kind;
    std::string source;
    std::string origin;
    bool own = false;
    /// The address the line came from, when known: the log may charge it to a branch of the
    /// address tree above it instead (see `SystemLogSink::recordRepeatable`), and sets `origin` so.
    std::optional<ConnectionSource> from;
    /// The origin is an address that writes as a newcomer of its branch (see
    /// `SystemLogSink::recordRepeatable`): it tells the story of fewer computers than other
    /// origins. Like the origin, it says where a key is counted.
    bool newcomer = false;

    bool operator==(const LogRepeatKey& other) const noexcept { return kind == other.kind && source == other.source; }
};

} // namespace ov

template <>
struct std::hash<ov::LogRepeatKey> {
    std::size_t operator()(const ov::LogRepeatKey& key) const noexcept { return ov::hashValues(key.kind, key.source); }
};

