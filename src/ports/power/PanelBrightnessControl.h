#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/updates/PanelBrightness.h"

#include <optional>

namespace ov {

/// The built-in panel's brightness.
class PanelBrightnessControl {
public:
    virtual ~PanelBrightnessControl() = default;
    /// The brightness now and at every change; none when there is no adjustable built-in panel.
    virtual AsyncQueue<std::optional<PanelBrightness>> brightnessUpdates() = 0;
    /// Without an adjustable panel this does nothing.
    virtual void setBrightness(PanelBrightness brightness) = 0;
};

/// A machine without an adjustable panel: every stream says so and never changes; setting does nothing.
class NoPanelBrightnessControl final : public PanelBrightnessControl {
public:
    AsyncQueue<std::optional<PanelBrightness>> brightnessUpdates() override {
        AsyncQueue<std::optional<PanelBrightness>> updates;
        updates.push(std::nullopt);
        updates.close();
        return updates;
    }
    void setBrightness(PanelBrightness) override {}
};

} // namespace ov
