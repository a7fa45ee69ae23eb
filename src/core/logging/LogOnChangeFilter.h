#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace ov {

/// Lets a state (a cable state, a permission, a listener failure) into the log only when it
/// differs from the last one let in. A plain value: the owner serialises access.
template <typename Value>
class LogOnChangeFilter {
public:
    /// The first value after construction or `reset()` is always admitted.
    bool admits(const Value& value) {
        if (lastAdmitted_ && *lastAdmitted_ == value) {
            return false;
        }
        lastAdmitted_ = value;
        return true;
    }

    void reset() { lastAdmitted_.reset(); }

    const std::optional<Value>& lastAdmitted() const noexcept { return lastAdmitted_; }

    bool operator==(const LogOnChangeFilter&) const = default;

private:
    std::optional<Value> lastAdmitted_;
};

} // namespace ov

template <typename Value>
struct std::hash<ov::LogOnChangeFilter<Value>> {
    std::size_t operator()(const ov::LogOnChangeFilter<Value>& filter) const {
        return std::hash<std::optional<Value>>{}(filter.lastAdmitted());
    }
};
