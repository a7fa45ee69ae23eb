#pragma once

#include "core/blockvideo/GpuClass.h"
#include "core/display/PixelSize.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// What a passed block-decode probe measured: the rate of BC7 block data composed in time, the
/// largest raster composed within the compose limit, how long the probe ran and on what device.
struct BC7ProbeFigures {
    BitRate ceiling;
    PixelSize largestRaster;
    TimeSpan duration;
    GpuClass gpu = GpuClass::apple;

    friend bool operator==(const BC7ProbeFigures&, const BC7ProbeFigures&) = default;
};

/// What the block-decode probe found: passed with its figures, failed, or a transient fault.
struct BC7ProbeAnswer {
    enum class Kind { passed, failed, transient };
    Kind kind = Kind::failed;
    std::optional<BC7ProbeFigures> figures; // present when passed

    static BC7ProbeAnswer passed(BC7ProbeFigures figures) { return {Kind::passed, figures}; }
    static BC7ProbeAnswer failed() { return {Kind::failed, std::nullopt}; }
    static BC7ProbeAnswer transient() { return {Kind::transient, std::nullopt}; }
    /// A transient answer is to be asked again; passed and failed stand.
    bool isDefinitive() const noexcept { return kind != Kind::transient; }

    friend bool operator==(const BC7ProbeAnswer&, const BC7ProbeAnswer&) = default;
};

} // namespace ov
