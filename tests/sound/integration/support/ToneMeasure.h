#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ov::sound::testing {

/// What a recording of a sine tone holds, read from its left channel of interleaved stereo.
/// Frequency and level are taken over the tone's whole periods only, so a gap or a skipped
/// stretch in the middle moves neither; the gap and the frame counts say how whole it was.
struct ToneMeasure {
    /// Frames from the first to the last clearly sounding sample.
    std::int64_t soundingFrames = 0;
    /// Frames inside whole periods of the tone (gaps and broken periods left out).
    std::int64_t heardFrames = 0;
    /// In hertz, from the mean length of the whole periods.
    double frequency = 0;
    /// Root mean square over the whole periods, as a fraction of full scale.
    double rmsLevel = 0;
    /// The longest run of near silence between the first and the last sounding sample.
    std::int64_t longestGap = 0;
    /// Frames recorded after the last sounding sample: once there are some, the tone has ended.
    std::int64_t framesAfter = 0;
    /// The frequency in each whole 100 ms from the first sounding sample on, in hertz, from the
    /// rising zero crossings inside it (0 where it holds fewer than two). Unlike `frequency`, a
    /// gap, a skip or a stretch played at another rate moves the window it falls in.
    std::vector<double> windowFrequencies;
    /// Where the tone's phase broke, in frames from the first sounding sample: each period (between
    /// rising zero crossings) more than 2 % longer or shorter than the usual one. A gap, a skip or a
    /// splice breaks the period it falls in (a rate correction of 1300 ppm moves it by 0.13 %).
    std::vector<std::int64_t> phaseJumps;
};

/// Measures a tone of peak `amplitude` (a fraction of full scale) recorded at `rate` frames a second.
ToneMeasure measureTone(std::span<const std::int16_t> stereo, double amplitude, double rate = 48'000);

/// A sine tone of `frames` interleaved stereo frames at 48 kHz, peak `amplitude` of full scale.
std::vector<std::int16_t> stereoTone(double frequency, double amplitude, std::int64_t frames);

} // namespace ov::sound::testing
