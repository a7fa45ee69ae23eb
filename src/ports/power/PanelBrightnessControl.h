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

} // namespace ov
