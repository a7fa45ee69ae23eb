#pragma once

#include <optional>
#include <string>

namespace ov {

/// One way to reach the built-in panel's brightness, as a fraction of full brightness. A read may
/// run while a write is under way on another thread; writes never overlap one another.
class BrightnessRoute {
public:
    virtual ~BrightnessRoute() = default;
    /// Said in log lines.
    virtual std::string name() const = 0;
    /// Whether a level written this way is still there after the panel slept.
    virtual bool keepsLevelOverPanelSleep() const = 0;
    /// The level now, 0 to 1; none when it cannot be read.
    virtual std::optional<double> read() = 0;
    /// Whether the system took the level; may wait on a system service, within a time limit.
    virtual bool write(double level) = 0;
};

} // namespace ov
