#pragma once

#include "core/session/RemoteDeviceSettings.h"

#include <functional>
#include <map>
#include <string>

namespace ov {

/// Which network path kinds one remote connection attempt tried, and which of them answered.
struct RemotePathTrials {
    /// A kind is a key once it was tried; its flag is true once it answered.
    std::map<RemotePathKind, bool> answers;

    /// Records a try; an answer recorded earlier stays.
    void tried(RemotePathKind kind) { answers.try_emplace(kind, false); }
    /// Records an answer, tried before or not.
    void answered(RemotePathKind kind) { answers.insert_or_assign(kind, true); }

    /// The kinds in declaration order, each followed by "+" (answered) or "-", joined with ",";
    /// "none" when nothing was tried.
    std::string token() const;

    friend bool operator==(const RemotePathTrials&, const RemotePathTrials&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::RemotePathTrials> {
    std::size_t operator()(const ov::RemotePathTrials& trials) const noexcept;
};
