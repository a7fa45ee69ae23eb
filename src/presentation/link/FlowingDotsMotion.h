#pragma once

#include "core/time/WallClockDate.h"

namespace ov::presentation {

/// The timing and brightness of the seven dots that run along the link picture's line while a
/// measurement runs. Pure: the phase comes from the date it is given, so a redraw computes it from
/// the wall clock instead of counting ticks, and a missed tick never shifts the pulse.
namespace FlowingDotsMotion {

/// Seconds one pulse takes to run along the dots.
inline constexpr double period = 1.2;
/// The phase shown, unmoving, when the desktop asks for reduced motion.
inline constexpr double restingPhase = 0.7;
/// The dimmest a dot gets.
inline constexpr double minimumOpacity = 0.2;

/// The fraction of the current period reached at `date`, in [0, 1); dates before the reference
/// date count backwards from it without leaving that range.
double phase(WallClockDate date) noexcept;

/// The opacity of dot `index` of `count` at `phase`: 1 for the dot the phase has just passed,
/// falling by 1.6 per unit of distance behind it, never below `minimumOpacity`. A phase that is not
/// finite or a count that is not positive gives `minimumOpacity`.
double opacity(int index, int count, double phase) noexcept;

} // namespace FlowingDotsMotion

} // namespace ov::presentation
