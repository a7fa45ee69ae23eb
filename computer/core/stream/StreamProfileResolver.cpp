/*
 * Turns a request into a stream profile: raster, frame rate, codec and bit rate, or a reason why
 * none is possible. Levels without a compressed table entry take the raw path; the others try the
 * codecs in order of preference. HEVC is chosen only with probe results, so a caller asks
 * hevcPaceRaster what to time, then hevcProbeRaster what to test, adds each answer to the
 * HEVCProbeOutcome and resolves again. These functions share the ordered list from hevcCandidates,
 * so a change to its order or contents affects probing and selection together. Nothing is
 * remembered between calls.
 */
#include "computer/core/stream/StreamProfileResolver.h"

#include "computer/core/stream/EncoderRasterLadder.h"
#include "computer/core/stream/SettleRule.h"
#include "core/quality/CompressedLevelTable.h"
#include "core/quality/H264LevelLimits.h"
#include "core/quality/QualityPolicy.h"
#include "core/settings/SettingValueTypes.h"
#include "core/time/Saturating.h"

#include <algorithm>
#include <vector>

namespace ov {

// Returns an extended copy and leaves the original as it was. A later answer for the same raster
// replaces the earlier one.
HEVCProbeOutcome HEVCProbeOutcome::adding(PixelSize raster, bool encodesInHardware) const {
    HEVCProbeOutcome copy = *this;
    copy.answers_[raster] = encodesInHardware;
    return copy;
}

// A measured time also proves that the raster encodes in hardware, so both maps are filled.
// Without times only the failed attempt is noted, and the yes or no answer stays as it was.
HEVCProbeOutcome HEVCProbeOutcome::adding(PixelSize raster, std::optional<LatencySummary> frameTimes) const {
    HEVCProbeOutcome copy = *this;
    if (frameTimes) {
        copy.answers_[raster] = true;
        copy.timed_[raster] = *frameTimes;
    } else {
        copy.untimed_.insert(raster);
    }
    return copy;
}

// Has three results: true, false, or empty when the raster has not been probed. Callers compare
// with true or false explicitly, since testing the optional itself only tells whether an answer
// exists.
std::optional<bool> HEVCProbeOutcome::encodesInHardware(PixelSize raster) const {
    const auto found = answers_.find(raster);
    return found == answers_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<LatencySummary> HEVCProbeOutcome::frameTimes(PixelSize raster) const {
    const auto found = timed_.find(raster);
    return found == timed_.end() ? std::nullopt : std::optional(found->second);
}

namespace {

// One way to encode the desktop with a given codec, before probe results are applied.
struct Candidate {
    CompressedCodec codec = CompressedCodec::hevc;
    PixelSize raster;
    FrameRate frameRate;
    // Step on the encoder raster ladder this raster was taken from; rasterRung hands it back for a
    // chosen profile.
    std::int64_t rung = 0;
    // Set only for whole-raster HEVC: the raster whose encode time must be known before this
    // candidate may be used.
    std::optional<PixelSize> paceRaster;
    bool streamsFullRaster = false;
    // Overrides the average rate of the table entry when set.
    std::optional<BitRate> averageBitRate;
};

PixelSize desktopPixels(const StreamProfileRequest& request) noexcept { return request.desktop.pixelSize(); }
// Takes the desktop size in points as a pixel size, one pixel per point.
PixelSize pointRaster(const StreamProfileRequest& request) noexcept {
    return {request.desktop.size.width, request.desktop.size.height};
}
PixelSize fit(PixelSize size, PixelSize bound) noexcept { return StreamRasterFit::fit(size, bound); }
// Both sides must be at least 2, the same minimum guard sets for the desktop.
bool usable(PixelSize size) noexcept { return size.width > 1 && size.height > 1; }
// Takes the smaller value per side, so the result may equal neither input: 3840 by 2160 and 2560
// by 2880 give 2560 by 2160.
PixelSize sideMinimum(PixelSize a, PixelSize b) noexcept {
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

// Checks the panel first, then the desktop in points and in pixels, so the later steps do not work
// with empty or one-pixel sizes.
std::optional<StreamProfileProblem> guard(const StreamProfileRequest& request) {
    if (!request.panel.isUsable()) {
        return StreamProfileProblem::unusablePanel;
    }
    const PixelSize pixels = desktopPixels(request);
    if (request.desktop.size.width < 2 || request.desktop.size.height < 2 || pixels.width < 2 || pixels.height < 2) {
        return StreamProfileProblem::unusableDesktop;
    }
    return std::nullopt;
}

// Only the primaries follow the desktop; transfer function and matrix are the same for both colour
// spaces.
ColourTags colourTags(const StreamProfileRequest& request) noexcept {
    return {request.desktopColourSpace == DesktopColourSpace::displayP3 ? ColourPrimaries::displayP3
                                                                        : ColourPrimaries::bt709,
            TransferFunction::sRGB, YCbCrMatrix::bt709};
}

/// The candidate one bound of one offer yields.
std::optional<Candidate> fromBound(CompressedCodec codec, const StreamProfileRequest& request,
                                   const CompressedLevel& entry, std::int64_t rung, bool wholeRaster,
                                   const FormatOffer& offer, bool coversSurface, PixelSize bound) {
    const PixelSize surface = request.panel.surfacePixelSize;
    const PixelSize fitted = fit(desktopPixels(request), bound);
    // False when the entry has no pixel limit. A raster exactly at the limit is accepted.
    const bool withinPixelLimit = entry.fullRasterPixelLimit && *entry.fullRasterPixelLimit >= fitted.pixelCount();
    // H.264 at whole raster needs every one of these: the level allows it, the offer decodes its
    // maximum size in hardware, the desktop fits to exactly that size and covers the panel
    // surface, and the link was measured as fast enough. An unmeasured link counts as too slow.
    const bool h264Admitted = codec == CompressedCodec::h264 && entry.h264WholeRaster && offer.limits.maximumSize &&
                              offer.decodesMaximumSizeInHardware && fitted == *offer.limits.maximumSize &&
                              fitted.width >= surface.width && fitted.height >= surface.height &&
                              request.measuredLinkRate &&
                              *request.measuredLinkRate >= entry.h264WholeRaster->minimumLinkRate;
    const bool fullDesktop =
        entry.raster == CompressedRasterRule::desktopPixels && coversSurface && fitted == desktopPixels(request);
    PixelSize source;
    if (wholeRaster) {
        // Each codec has its own test for the whole raster, pixel count for HEVC and the admission
        // above for H.264. On failure this variant yields nothing, and callers try the one without
        // the whole raster.
        if (!(codec == CompressedCodec::hevc ? withinPixelLimit : h264Admitted)) {
            return std::nullopt;
        }
        source = fitted;
    } else {
        source = entry.raster == CompressedRasterRule::onePixelPerPoint ? fit(pointRaster(request), bound) : fitted;
    }
    // The point-sized desktop, fitted into the source, is handed to the ladder as its lower bound.
    const PixelSize floor = fit(pointRaster(request), source);
    const PixelSize raster = EncoderRasterLadder::raster(source, rung, floor);
    // The whole-raster variant is kept only if it has more pixels than the floor; with an equal
    // count it would bring no extra detail.
    if (wholeRaster && !(raster.pixelCount() > floor.pixelCount())) {
        return std::nullopt;
    }
    // The slowest limit wins: a user cap of 60, a level limit of 120 and a 60 Hz panel give 60,
    // and an offer limited to 30 brings it down to 30.
    std::int64_t rate = std::min({rawValue(request.overrides.frameRateCap), entry.frameRateLimit.framesPerSecond(),
                                  request.panel.refreshRate.hertz()});
    if (offer.limits.maximumFrameRate) {
        rate = std::min(rate, offer.limits.maximumFrameRate->framesPerSecond());
    }
    FrameRate frameRate(rate);
    // Has to come after the raster is chosen, because the H.264 rate limit is computed from it.
    if (codec == CompressedCodec::h264) {
        frameRate = H264LevelLimits::frameRate(frameRate, raster);
    }
    if (frameRate.framesPerSecond() < 1) {
        return std::nullopt;
    }
    // The pace raster is the fitted size before the ladder reduces it, so on a lower rung it can
    // be larger than the raster that is encoded.
    return Candidate{codec,
                     raster,
                     frameRate,
                     rung,
                     codec == CompressedCodec::hevc && wholeRaster ? std::optional(fitted) : std::nullopt,
                     (raster == fitted && withinPixelLimit) || fullDesktop || h264Admitted,
                     wholeRaster && h264Admitted ? std::optional(entry.h264WholeRaster->averageBitRate) : std::nullopt};
}

// Tries up to two bounds for one offer and returns the better candidate, or nothing if neither
// works.
std::optional<Candidate> fromOffer(CompressedCodec codec, const StreamProfileRequest& request,
                                   const CompressedLevel& entry, std::int64_t rung, bool wholeRaster, bool takesBacking,
                                   const FormatOffer& offer) {
    const PixelSize surface = request.panel.surfacePixelSize;
    std::optional<PixelSize> maximum = offer.limits.maximumSize;
    if (codec == CompressedCodec::h264) {
        PixelSize limit = H264LevelLimits::maximumSize;
        // The level limit is turned for a portrait panel, so its longer side applies to the
        // height.
        if (surface.width < surface.height) {
            limit = {limit.height, limit.width};
        }
        if (offer.limits.maximumSize) {
            limit = sideMinimum(limit, *offer.limits.maximumSize);
        }
        maximum = limit;
    }
    // An offer without a maximum size counts as covering the surface.
    const bool covers = !maximum || (maximum->width >= surface.width && maximum->height >= surface.height);
    const PixelSize first = maximum ? sideMinimum(*maximum, surface) : surface;
    std::optional<Candidate> candidate;
    if (usable(first)) {
        candidate = fromBound(codec, request, entry, rung, wholeRaster, offer, covers, first);
    }
    // The second bound comes from the panel itself and is skipped when it equals the first, which
    // would repeat the same work.
    if (takesBacking) {
        const PixelSize second = request.panel.streamBound(maximum, [](PixelSize) { return true; });
        if (usable(second) && !(second == first)) {
            auto other = fromBound(codec, request, entry, rung, wholeRaster, offer, covers, second);
            // The second bound wins unless it costs frame rate: 60 against 60 takes it, 30 against
            // 60 keeps the first.
            if (other && (!candidate || other->frameRate >= candidate->frameRate)) {
                candidate = other;
            }
        }
    }
    return candidate;
}

// Compares the offers by raster area and then by frame rate; on a full tie the earlier offer
// stays.
std::optional<Candidate> bestAt(CompressedCodec codec, const StreamProfileRequest& request,
                                const CompressedLevel& entry, std::int64_t rung, bool wholeRaster, bool takesBacking) {
    std::optional<Candidate> best;
    for (const FormatOffer& offer : request.capabilities.offersFor(codecKind(codec))) {
        // HEVC is considered only where the offer is hardware accelerated; H.264 offers are taken
        // either way.
        if (codec == CompressedCodec::hevc && !offer.isHardwareAccelerated) {
            continue;
        }
        auto candidate = fromOffer(codec, request, entry, rung, wholeRaster, takesBacking, offer);
        if (!candidate) {
            continue;
        }
        const std::int64_t area = candidate->raster.pixelCount();
        if (!best || area > best->raster.pixelCount() ||
            (area == best->raster.pixelCount() && candidate->frameRate > best->frameRate)) {
            best = candidate;
        }
    }
    return best;
}

// Looks only at the requested rung and ignores probe results and failures in the session. That is
// why resolve can also use it to find out which error to report.
std::optional<Candidate> bestCandidate(CompressedCodec codec, const StreamProfileRequest& request,
                                       const CompressedLevel& entry, bool wholeRaster) {
    return bestAt(codec, request, entry, request.rasterRung, wholeRaster, true);
}

// Builds the HEVC choices from most to least wanted; callers walk the list and take the first that
// fits. The order is rung first, then whole raster before the plain one, then with the panel's own
// bound before without.
std::vector<Candidate> hevcCandidates(const StreamProfileRequest& request, const CompressedLevel& entry) {
    std::vector<Candidate> list;
    // An empty list takes HEVC out of selection, probing and pacing at once.
    if (request.experiments.hidesHardwareHEVCEncoder || request.hevcFailedInSession) {
        return list;
    }
    // If HEVC is preferred, the search goes on down to rung 3 before another codec is tried: from
    // rung 0 it covers 0 to 3, from rung 5 only 5. Otherwise the requested rung is the only one.
    const std::int64_t last = request.overrides.preferredCodec == CompressedCodec::hevc
                                  ? std::max<std::int64_t>(request.rasterRung, 3)
                                  : request.rasterRung;
    std::vector<bool> wholeOptions{false};
    if (request.computerArchitecture == ProcessorArchitecture::appleSilicon && entry.fullRasterPixelLimit) {
        wholeOptions = {true, false};
    }
    for (std::int64_t rung = request.rasterRung; rung <= last; ++rung) {
        for (const bool whole : wholeOptions) {
            for (const bool backing : {true, false}) {
                auto candidate = bestAt(CompressedCodec::hevc, request, entry, rung, whole, backing);
                if (!candidate) {
                    continue;
                }
                // The pace raster is part of the comparison because the same raster without one
                // needs no timing and can still pass when the timed variant fails.
                const bool seen = std::any_of(list.begin(), list.end(), [&](const Candidate& earlier) {
                    return earlier.raster == candidate->raster && earlier.paceRaster == candidate->paceRaster;
                });
                if (!seen) {
                    list.push_back(*candidate);
                }
            }
        }
    }
    return list;
}

/// Part one of the probe test: a whole-raster candidate needs its full raster timed fast enough.
bool paceAllows(const Candidate& candidate, const std::optional<HEVCProbeOutcome>& outcome) {
    if (!candidate.paceRaster) {
        return true;
    }
    if (!outcome) {
        return false;
    }
    const auto times = outcome->frameTimes(*candidate.paceRaster);
    if (!times) {
        return false;
    }
    TimeSpan limit = CompressedLevelTable::fullRasterEncodeLimit;
    const std::int64_t rate = candidate.frameRate.framesPerSecond();
    // The encode time must fit both the fixed limit and one frame period, which at 60 frames per
    // second is about 16.7 ms.
    if (rate > 0) {
        limit = std::min(limit, TimeSpan(rate > 1'000'000'000 ? 0 : 1'000'000'000 / rate));
    }
    return times->percentile95 <= limit;
}

// Requires a positive hardware answer for the encoded raster itself, in addition to the pace test.
// Without any outcome no HEVC candidate passes.
bool passesProbe(const Candidate& candidate, const std::optional<HEVCProbeOutcome>& outcome) {
    return paceAllows(candidate, outcome) && outcome && outcome->encodesInHardware(candidate.raster) == true;
}

StreamProfile compressedProfile(const StreamProfileRequest& request, const CompressedLevel& entry,
                                const Candidate& candidate) {
    BitRate average;
    // An experimental rate is used as it is, without the user's bit rate limit; the same condition
    // below keeps that limit away from the ceiling.
    if (request.experiments.bitRateOverride) {
        average = *request.experiments.bitRateOverride;
    } else {
        // The candidate's own rate, present for whole-raster H.264, goes before the table's, and
        // the user's limit is applied last.
        average = request.overrides.bitRateLimit.limiting(candidate.averageBitRate.value_or(entry.averageBitRate));
    }
    std::optional<StillRefinement> refinement;
    if (!request.experiments.disablesSettleRefinement) {
        // The burst may reach four times the average, but not more than a valid user limit: an
        // average of 20 Mbit/s with a limit of 50 gives a ceiling of 50.
        BitRate ceiling(multiplyingSaturating(average.bitsPerSecond(), SettleRule::bitRateMultiplier));
        const auto& limit = request.overrides.bitRateLimit;
        if (!request.experiments.bitRateOverride && limit.limit() && limit.isValidSettingValue()) {
            ceiling = std::min(ceiling, *limit.limit());
        }
        const auto pacing = SettleRule::pacing(request.level, candidate.codec, candidate.streamsFullRaster);
        // If the average already reaches the ceiling there is no room for a boost, and the profile
        // is made without refinement.
        if (pacing && average < ceiling) {
            refinement = StillRefinement{ceiling, pacing->stillness, pacing->frameCount};
        }
    }
    return StreamProfile::make(request.level, candidate.raster, colourTags(request),
                               StreamEncoding::compressed(CompressedEncoding{candidate.codec, average,
                                                                             candidate.frameRate,
                                                                             request.overrides.usesLowLatencyRateControl,
                                                                             refinement}));
}

} // namespace

// The request is validated before anything else is derived from it. With no probe results HEVC
// cannot be chosen, so the result is H.264 or a problem.
std::expected<StreamProfile, StreamProfileProblem> StreamProfileResolver::resolve(
    const StreamProfileRequest& request, const std::optional<HEVCProbeOutcome>& probes) {
    if (const auto problem = guard(request)) {
        return std::unexpected(*problem);
    }
    const auto entry = CompressedLevelTable::entry(request.level);
    if (!entry) {
        // Raw video needs a link that qualified, unless the experiment allows any link.
        if (!(request.raw == RawQualification::confirmed || request.raw == RawQualification::confirmedBelowRawRate ||
              request.experiments.allowsRawOnAnyLink)) {
            return std::unexpected(StreamProfileProblem::linkTooSlowForLossless);
        }
        const auto offers = request.capabilities.offersFor(CodecKind::raw);
        if (offers.empty()) {
            return std::unexpected(StreamProfileProblem::noRawFormatOffered);
        }
        const PixelLayout wanted =
            request.overrides.colour == ColourMode::full ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
        const auto withLayout = [&](PixelLayout layout) {
            return std::find_if(offers.begin(), offers.end(),
                                [&](const FormatOffer& offer) { return offer.format.pixelLayout() == layout; });
        };
        // Full colour asks for BGRA and other modes for NV12; if the wanted layout is not offered,
        // NV12 is tried next.
        auto chosen = withLayout(wanted);
        if (chosen == offers.end()) {
            chosen = withLayout(PixelLayout::nv12VideoRange);
        }
        if (chosen == offers.end()) {
            chosen = offers.begin();
        }
        const PixelSize bound = QualityPolicy::rawStreamBound(request.panel, chosen->limits.maximumSize);
        if (!usable(bound)) {
            return std::unexpected(StreamProfileProblem::noRawFormatOffered);
        }
        return StreamProfile::make(request.level, fit(desktopPixels(request), bound), colourTags(request),
                                   StreamEncoding::raw(*chosen->format.pixelLayout()));
    }

    // The preferred codec comes first and the other follows as fallback, so each is tried once.
    std::vector<CompressedCodec> order{request.overrides.preferredCodec};
    for (const CompressedCodec codec : {CompressedCodec::hevc, CompressedCodec::h264}) {
        if (codec != request.overrides.preferredCodec) {
            order.push_back(codec);
        }
    }
    for (const CompressedCodec codec : order) {
        std::optional<Candidate> chosen;
        if (codec == CompressedCodec::hevc) {
            // The list is already ordered by preference, so the first candidate that passes is
            // taken.
            for (const Candidate& candidate : hevcCandidates(request, *entry)) {
                if (passesProbe(candidate, probes)) {
                    chosen = candidate;
                    break;
                }
            }
        } else if (!request.h264FailedInSession) {
            // The whole raster is tried first, and the plain variant only if the link, level or
            // offer does not allow it.
            chosen = bestCandidate(CompressedCodec::h264, request, *entry, true);
            if (!chosen) {
                chosen = bestCandidate(CompressedCodec::h264, request, *entry, false);
            }
        }
        if (chosen) {
            return compressedProfile(request, *entry, *chosen);
        }
    }
    // No codec could be used, so this works out why. A fitting HEVC offer points to the encoder,
    // which includes probes that are still unanswered; then H.264 is checked the same way, and
    // with neither the formats on offer are the cause.
    if (bestCandidate(CompressedCodec::hevc, request, *entry, false)) {
        return std::unexpected(StreamProfileProblem::hevcEncoderUnavailable);
    }
    if (bestCandidate(CompressedCodec::h264, request, *entry, false)) {
        return std::unexpected(StreamProfileProblem::h264EncoderUnavailable);
    }
    return std::unexpected(StreamProfileProblem::noCompressedFormatOffered);
}

// Names the next raster to test for hardware encoding, or nothing when testing is finished.
// Calling it again with each added answer walks down the candidates.
std::optional<PixelSize> StreamProfileResolver::hevcProbeRaster(const StreamProfileRequest& request,
                                                                const std::optional<HEVCProbeOutcome>& after) {
    const auto entry = CompressedLevelTable::entry(request.level);
    if (guard(request) || !entry) {
        return std::nullopt;
    }
    std::vector<Candidate> viable;
    for (const Candidate& candidate : hevcCandidates(request, *entry)) {
        // Whole-raster candidates join only after their timing was good enough, so pacing should
        // come before this probe.
        if (!candidate.paceRaster || paceAllows(candidate, after)) {
            viable.push_back(candidate);
        }
    }
    // One confirmed raster is enough to stop probing, even if candidates before it have no answer.
    for (const Candidate& candidate : viable) {
        if (after && after->encodesInHardware(candidate.raster) == true) {
            return std::nullopt;
        }
    }
    // Rasters already answered with false are passed over; the first one without an answer is
    // next.
    for (const Candidate& candidate : viable) {
        if (!after || !after->encodesInHardware(candidate.raster)) {
            return candidate.raster;
        }
    }
    return std::nullopt;
}

// Names the next full raster whose encode time is needed for a whole-raster HEVC candidate, or
// nothing if none is left.
std::optional<PixelSize> StreamProfileResolver::hevcPaceRaster(const StreamProfileRequest& request,
                                                               const std::optional<HEVCProbeOutcome>& after) {
    const auto entry = CompressedLevelTable::entry(request.level);
    if (guard(request) || !entry) {
        return std::nullopt;
    }
    for (const Candidate& candidate : hevcCandidates(request, *entry)) {
        if (!candidate.paceRaster) {
            continue;
        }
        if (!after) {
            return candidate.paceRaster;
        }
        const PixelSize pace = *candidate.paceRaster;
        // A raster known not to encode in hardware is not worth timing.
        if (after->wasTimed(pace) || after->encodesInHardware(pace) == false) {
            continue;
        }
        return pace;
    }
    return std::nullopt;
}

// Finds the codec to fall back on by resolving a copy of the request in which the current codec is
// marked as failed. Empty when the current stream is raw or nothing else resolves.
std::optional<CodecKind> StreamProfileResolver::standbyCodec(const StreamProfileRequest& request,
                                                             const StreamProfile& replacing,
                                                             const std::optional<HEVCProbeOutcome>& probe) {
    const CompressedEncoding* encoding = replacing.encoding.compressedEncoding();
    if (!encoding) {
        return std::nullopt;
    }
    StreamProfileRequest without = request;
    if (encoding->codec == CompressedCodec::h264) {
        without.h264FailedInSession = true;
    } else {
        without.hevcFailedInSession = true;
    }
    const auto resolved = resolve(without, probe);
    if (!resolved) {
        return std::nullopt;
    }
    return resolved->encoding.codec();
}

// The desktop fitted to the panel's stream bound without a decoder maximum, so no codec limit
// enters into it.
PixelSize StreamProfileResolver::surfaceRaster(const StreamProfileRequest& request) {
    return fit(desktopPixels(request), request.panel.streamBound(std::nullopt, [](PixelSize) { return true; }));
}

// Finds the rung of a running HEVC profile by matching its raster against the candidates, which
// matters when selection went below the requested rung. The requested rung is returned for raw or
// H.264 profiles and when no candidate matches.
std::int64_t StreamProfileResolver::rasterRung(const StreamProfile& profile, const StreamProfileRequest& request) {
    const CompressedEncoding* encoding = profile.encoding.compressedEncoding();
    const auto entry = CompressedLevelTable::entry(request.level);
    if (!encoding || encoding->codec == CompressedCodec::h264 || !entry) {
        return request.rasterRung;
    }
    for (const Candidate& candidate : hevcCandidates(request, *entry)) {
        if (candidate.raster == profile.raster) {
            return candidate.rung;
        }
    }
    return request.rasterRung;
}

} // namespace ov
