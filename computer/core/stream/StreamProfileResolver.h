/*
 * Gathers the inputs for choosing a stream's codec, raster, colour and encoding, and declares the
 * functions that make the choice. A caller fills one request, passes it with the encoder's probe
 * answers so far, and gets either a profile or one named problem. The resolver has no instances
 * and declares no fields, so what was learnt between calls is carried by the caller in a probe
 * outcome. An outcome grows by copies: adding an answer returns a new outcome.
 */
#pragma once

#include "core/debug/ExperimentSwitches.h"
#include "core/desktop/CanvasSizing.h"
#include "core/display/DisplayPanel.h"
#include "core/format/ColourTags.h"
#include "core/format/PeerCapabilities.h"
#include "core/link/LinkKind.h"
#include "core/peer/ProcessorArchitecture.h"
#include "core/quality/QualityLevel.h"
#include "core/quality/RawQualification.h"
#include "core/statistics/LatencySummary.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ov {

// Equality compares every field, so a change in just one, such as the measured link rate, makes
// two requests differ.
struct StreamProfileRequest {
    QualityLevel level = QualityLevel::high;
    LinkKind link = LinkKind::unknown;
    RawQualification raw = RawQualification::unconfirmed;
    DisplayPanel panel;
    PeerCapabilities capabilities;
    VirtualDisplayMode desktop;
    DesktopColourSpace desktopColourSpace = DesktopColourSpace::standard;
    StreamOverrides overrides;
    ExperimentSwitches experiments;
    bool hevcFailedInSession = false;
    bool h264FailedInSession = false;
    std::int64_t rasterRung = 0;
    ProcessorArchitecture computerArchitecture = ProcessorArchitecture::appleSilicon;
    // Empty until a rate is supplied, which keeps "not measured" apart from a measured rate of
    // zero.
    std::optional<BitRate> measuredLinkRate;
    friend bool operator==(const StreamProfileRequest&, const StreamProfileRequest&) = default;
};

enum class StreamProfileProblem {
    unusablePanel,
    unusableDesktop,
    linkTooSlowForLossless,
    noRawFormatOffered,
    noCompressedFormatOffered,
    hevcEncoderUnavailable,
    h264EncoderUnavailable,
};
template <>
struct EnumTokens<StreamProfileProblem> {
    // The names stand in enumerator order, so a new problem needs its token at the same position:
    // noRawFormatOffered has value 3 and its name is at index 3.
    static constexpr std::array<std::string_view, 7> tokens{
        "unusablePanel",           "unusableDesktop",        "linkTooSlowForLossless", "noRawFormatOffered",
        "noCompressedFormatOffered", "hevcEncoderUnavailable", "h264EncoderUnavailable"};
};

/// What the computer has learnt from probing its hardware HEVC encoder, per raster.
class HEVCProbeOutcome {
public:
    // Fills only the answers, so wasTimed stays false for this raster.
    HEVCProbeOutcome(PixelSize raster, bool encodesInHardware) { answers_[raster] = encodesInHardware; }
    // Starts from an empty outcome and assigns what adding returns, which leaves the handling of
    // present and absent frame times in one place.
    HEVCProbeOutcome(PixelSize raster, std::optional<LatencySummary> frameTimes) {
        *this = HEVCProbeOutcome().adding(raster, frameTimes);
    }

    // Both overloads are const and leave this outcome unchanged, so a caller that drops the
    // returned value loses the answer.
    HEVCProbeOutcome adding(PixelSize raster, bool encodesInHardware) const;
    HEVCProbeOutcome adding(PixelSize raster, std::optional<LatencySummary> frameTimes) const;
    // Test for presence before reading the answer, because an optional that holds false still
    // counts as true in a condition.
    std::optional<bool> encodesInHardware(PixelSize raster) const;
    std::optional<LatencySummary> frameTimes(PixelSize raster) const;
    // Also true for a raster held in untimed_, so a true here does not promise frame times;
    // isUntimed tells the two cases apart.
    bool wasTimed(PixelSize raster) const { return timed_.contains(raster) || untimed_.contains(raster); }
    bool isUntimed(PixelSize raster) const { return untimed_.contains(raster); }

    friend bool operator==(const HEVCProbeOutcome&, const HEVCProbeOutcome&) = default;

private:
    // Private, so code outside the class must start from an answer about some raster; having no
    // outcome at all is expressed by the empty optional that the resolver accepts.
    HEVCProbeOutcome() = default;

    std::unordered_map<PixelSize, bool> answers_;
    std::unordered_map<PixelSize, LatencySummary> timed_;
    std::unordered_set<PixelSize> untimed_;
};

/// Turns what the computer knows about one picture stream into its complete shape (codec, raster, colour
/// and encoding), or the reason no stream can be made; and answers the questions of the HEVC probe.
struct StreamProfileResolver {
    StreamProfileResolver() = delete;

    static std::expected<StreamProfile, StreamProfileProblem> resolve(const StreamProfileRequest& request,
                                                                      const std::optional<HEVCProbeOutcome>& probes);
    static std::optional<PixelSize> hevcProbeRaster(const StreamProfileRequest& request,
                                                    const std::optional<HEVCProbeOutcome>& after);
    static std::optional<PixelSize> hevcPaceRaster(const StreamProfileRequest& request,
                                                   const std::optional<HEVCProbeOutcome>& after);
    static std::optional<CodecKind> standbyCodec(const StreamProfileRequest& request, const StreamProfile& replacing,
                                                 const std::optional<HEVCProbeOutcome>& probe);
    static PixelSize surfaceRaster(const StreamProfileRequest& request);
    static std::int64_t rasterRung(const StreamProfile& profile, const StreamProfileRequest& request);
};

} // namespace ov
