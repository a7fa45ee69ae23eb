#include "sound/SoundVarispeed.h"

#include "core/sound/SoundRateCorrection.h"
#include "sound/SoundPlayoutQueue.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::sound {

namespace {

// Output frames resampled per step.
constexpr std::int64_t resampleBlockFrames = 1024;
// Input frames taken beyond a step's own, so that the resampler is never short of them.
constexpr std::int64_t resampleSpareFrames = 8;
constexpr int resamplerQuality = 4;
// The resampling ratio is a whole numerator over this denominator, the largest prime below 2^16.
// When the ratio changes, speex rescales its fractional read position by new over old denominator
// in 32-bit arithmetic: above 2^16 that product can overflow, and speex then fails the change after
// taking the new ratio but before rebuilding its filter for it, reading outside its filter tables
// from then on. Over a prime, no numerator but the denominator itself shares a factor with it, so
// the ratio keeps its denominator and the position its fraction through every change; only a
// change to or from no correction at all (1/1) rounds the position to a whole frame. 65,521 steps
// resolve the rate to 15 ppm; the drift loop that sets the rate absorbs the rounding.
constexpr spx_uint32_t ratioDenominator = 65'521;

spx_uint32_t ratioNumerator(double partsPerMillion) noexcept {
    // SoundRateCorrection clamps to its limit and takes not-a-number for none.
    const double ppm = SoundRateCorrection(partsPerMillion).partsPerMillion();
    return static_cast<spx_uint32_t>(static_cast<long>(ratioDenominator) +
                                     std::lround(static_cast<double>(ratioDenominator) * ppm / 1e6));
}

} // namespace

SoundVarispeed::SoundVarispeed(int channels, int sampleRate)
    : channels_(std::max(channels, 1)),
      sampleRate_(static_cast<std::uint32_t>(std::max(sampleRate, 1))),
      pending_(static_cast<std::size_t>((resampleBlockFrames * 2 + 64) * channels_)) {
    int error = 0;
    resampler_ = speex_resampler_init_frac(static_cast<spx_uint32_t>(channels_), ratioDenominator, ratioDenominator,
                                           sampleRate_, sampleRate_, resamplerQuality, &error);
    if (resampler_ == nullptr) {
        return; // plays at the captured rate
    }
    // A ratio above 1 lengthens the filter, and speex grows its memory and tables for it when the
    // ratio first changes; taking both extremes now leaves nothing to allocate in the render path.
    speex_resampler_set_rate_frac(resampler_, ratioNumerator(SoundRateCorrection::limit), ratioDenominator,
                                  sampleRate_, sampleRate_);
    speex_resampler_set_rate_frac(resampler_, ratioNumerator(-SoundRateCorrection::limit), ratioDenominator,
                                  sampleRate_, sampleRate_);
    speex_resampler_set_rate_frac(resampler_, ratioDenominator, ratioDenominator, sampleRate_, sampleRate_);
    numerator_ = ratioDenominator;
    resamples_ = true;
    reset();
}

SoundVarispeed::~SoundVarispeed() {
    if (resampler_ != nullptr) {
        speex_resampler_destroy(resampler_);
    }
}

std::int64_t SoundVarispeed::heldFrames() const noexcept {
    if (!resamples_) {
        return 0;
    }
    // Once it has started, the filter holds half its length of frames beyond the one it renders next.
    return pendingFrames_ + (primed_ ? static_cast<std::int64_t>(speex_resampler_get_input_latency(resampler_)) : 0);
}

void SoundVarispeed::reset() noexcept {
    pendingFrames_ = 0;
    primed_ = false;
    if (resamples_) {
        speex_resampler_reset_mem(resampler_);
        // Without this the filter's delay would play as silence first; with it the first frame
        // rendered is the first frame taken.
        speex_resampler_skip_zeros(resampler_);
    }
}

void SoundVarispeed::setRate(double partsPerMillion) noexcept {
    const spx_uint32_t numerator = ratioNumerator(partsPerMillion);
    if (numerator == numerator_) {
        return;
    }
    if (speex_resampler_set_rate_frac(resampler_, numerator, ratioDenominator, sampleRate_, sampleRate_) !=
        RESAMPLER_ERR_SUCCESS) {
        // Not reached with this denominator; a resampler in doubt is never used again (the few
        // frames it holds are dropped), and the sound plays at its captured rate.
        resamples_ = false;
        pendingFrames_ = 0;
        return;
    }
    numerator_ = numerator;
}

void SoundVarispeed::render(SoundPlayoutQueue& queue, std::span<std::int16_t> destination, std::int64_t frames,
                            double partsPerMillion) noexcept {
    const auto channels = static_cast<std::size_t>(channels_);
    frames = std::clamp<std::int64_t>(frames, 0, static_cast<std::int64_t>(destination.size() / channels));
    if (resamples_) {
        setRate(partsPerMillion);
    }
    if (!resamples_) {
        queue.render(destination, frames);
        return;
    }
    const double ratio = static_cast<double>(numerator_) / ratioDenominator;
    const auto pendingCapacity = static_cast<std::int64_t>(pending_.size() / channels);
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t want = std::min(resampleBlockFrames, frames - done);
        const std::int64_t needed = std::min<std::int64_t>(
            pendingCapacity, static_cast<std::int64_t>(std::ceil(static_cast<double>(want) * ratio)) + resampleSpareFrames);
        if (pendingFrames_ < needed) {
            const std::int64_t more = needed - pendingFrames_;
            queue.render({pending_.data() + static_cast<std::size_t>(pendingFrames_) * channels,
                          static_cast<std::size_t>(more) * channels},
                         more);
            pendingFrames_ += more;
        }
        auto taken = static_cast<spx_uint32_t>(pendingFrames_);
        auto made = static_cast<spx_uint32_t>(want);
        speex_resampler_process_interleaved_int(resampler_, pending_.data(), &taken,
                                                destination.data() + static_cast<std::size_t>(done) * channels, &made);
        std::memmove(pending_.data(), pending_.data() + static_cast<std::size_t>(taken) * channels,
                     static_cast<std::size_t>(pendingFrames_ - taken) * channels * sizeof(std::int16_t));
        pendingFrames_ -= taken;
        primed_ = true;
        if (made == 0 && taken == 0) {
            std::fill(destination.begin() + static_cast<std::ptrdiff_t>(done) * channels_,
                      destination.begin() + static_cast<std::ptrdiff_t>(frames) * channels_, std::int16_t{0});
            break;
        }
        done += made;
    }
}

} // namespace ov::sound
