/*
 * Builds the readable texts of the quantities. Spans and bit rates are scaled by 1e6 as doubles
 * and pass through shortestDecimalText, as fractions do unscaled; the other counts are formatted
 * as integers and stay exact at any size.
 */
#include "core/time/MonotonicInstant.h"
#include "core/time/BitRate.h"
#include "core/time/ByteCount.h"
#include "core/time/DecimalText.h"
#include "core/time/FrameRate.h"
#include "core/time/ProgressFraction.h"
#include "core/time/RefreshRate.h"
#include "core/time/TimeSpan.h"

#include <fmt/format.h>

namespace ov {

std::string shortestDecimalText(double value) {
    std::string text = fmt::format("{}", value);
    // The n matches both nan and inf; "2" becomes "2.0", while "1e+20" stays as it is.
    if (text.find_first_of(".eEn") == std::string::npos) { // no fraction, exponent, nan or inf
        text += ".0";
    }
    return text;
}

std::string TimeSpan::description() const {
    // 1,500,000 ns gives "1.5 ms"; counts beyond 2^53 may round in the cast.
    return shortestDecimalText(static_cast<double>(nanoseconds_) / 1e6) + " ms";
}

std::string MonotonicInstant::description() const { return fmt::format("{} ns", nanoseconds_); }

std::string BitRate::description() const {
    return shortestDecimalText(static_cast<double>(bitsPerSecond_) / 1e6) + " Mbit/s";
}

std::string ByteCount::description() const { return fmt::format("{} B", bytes_); }

std::string FrameRate::description() const { return fmt::format("{} fps", framesPerSecond_); }

std::string RefreshRate::description() const { return fmt::format("{} Hz", hertz_); }

std::string ProgressFraction::description() const { return shortestDecimalText(value_); }

} // namespace ov
