#pragma once

#include "core/analytics/AnalyticsEvent.h"

#include <functional>

namespace ov {

/// Where the display-wide device services hand their analytics events; empty records nothing.
/// Recording returns at once and never fails toward the caller.
using DeviceAnalytics = std::function<void(const AnalyticsEvent&)>;

} // namespace ov
