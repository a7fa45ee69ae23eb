#pragma once

#include "core/input/KeyboardMouseSample.h"
#include "core/time/TimeSpan.h"
#include "wire/control/KeyboardMouseMessages.h"

#include <optional>

namespace ov {

/// The wire form of one of this machine's keyboard-and-mouse samples for a computer. Fractions of
/// the picture become millionths (rounded half away from zero, clamped to what the message allows,
/// not-a-number as 0); with `clockOffset` (the computer's clock minus this one) the sample's
/// instant is carried on the computer's clock, without it the sample carries no time and the
/// computer stamps its arrival.
wire::WireKeyboardMouseSample wireKeyboardMouseSample(const KeyboardMouseSample& sample,
                                                      std::optional<TimeSpan> clockOffset);

} // namespace ov
