/*
 * Converts received parameter sets into a format, and an access unit plus that format into a
 * sample, copying the bytes so that neither result depends on the caller's buffers. Failures come
 * back as values in the result variant. The sample keeps its bytes in the second section of a
 * frame lease, which is where accessUnit reads them back. The remaining functions render a
 * format's colour as text.
 */
#include "video/compressed/CompressedSampleBuilder.h"

#include "video/colour/ColourAttachments.h"
#include "video/compressed/ParameterSetFacts.h"
#include "wire/media/CameraFrame.h"

#include <vector>

namespace ov::video {

namespace CompressedSampleBuilder {

FormatResult makeFormat(CompressedCodec codec, std::span<const std::uint8_t> parameterSetSection, std::uint8_t count,
                        std::uint8_t unitLengthSize, const wire::WireColourTags& colour) {
    std::vector<wire::ParameterSetSection::Range> ranges;
    // A section that cannot be split into ranges is reported by an exception, turned here into a
    // failure value.
    try {
        ranges = wire::ParameterSetSection::ranges(parameterSetSection, count);
    } catch (...) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::invalidParameterSets);
    }
    if (ranges.empty()) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::invalidParameterSets);
    }
    // A length prefix takes 1, 2 or 4 bytes; 3 is refused along with 0 and anything larger.
    if (unitLengthSize != 1 && unitLengthSize != 2 && unitLengthSize != 4) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed,
                                    FrameAssemblyFailure::invalidSampleDataStatus);
    }
    auto format = std::make_shared<CompressedFormatDescription>();
    format->codec = codec;
    format->unitLengthSize = unitLengthSize;
    format->colour = colour;
    format->parameterSets.reserve(ranges.size());
    for (const auto& range : ranges) {
        const auto set = parameterSetSection.subspan(range.offset, range.length);
        format->parameterSets.emplace_back(set.begin(), set.end());
    }
    // The dimensions come from the sets themselves, so sets that yield no facts make no format.
    const auto facts = ParameterSetFacts::sequenceFacts(codec, format->parameterSets);
    if (!facts) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed,
                                    FrameAssemblyFailure::invalidSampleDataStatus);
    }
    format->dimensions = facts->dimensions;
    return std::shared_ptr<const CompressedFormatDescription>(std::move(format));
}

SampleResult makeSample(std::span<const std::uint8_t> accessUnit, std::shared_ptr<const CompressedFormatDescription> format,
                        bool standsAlone) {
    (void)standsAlone; // the sample's dependency travels in the display sample itself
    // Tested before the format, so an empty unit reports emptyAccessUnitStatus even when the
    // format is null too.
    if (accessUnit.empty()) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed, emptyAccessUnitStatus);
    }
    if (!format) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed,
                                    FrameAssemblyFailure::invalidSampleDataStatus);
    }
    // One copy into memory the sample owns, so the caller's buffer can take the next frame at once.
    auto storage = std::make_shared<std::vector<std::uint8_t>>(accessUnit.begin(), accessUnit.end());
    // The span is taken before storage moves into the release callback below. Moving the shared
    // pointer leaves the vector where it is, so the span stays valid until the callback resets the
    // pointer.
    const std::span<const std::uint8_t> bytes(*storage);
    SampleBuffer sample;
    sample.compressed = std::make_shared<FrameLease>(nullptr, std::span<const std::uint8_t>{}, bytes,
                                                     [storage = std::move(storage)]() mutable { storage.reset(); });
    sample.format = std::move(format);
    sample.displayImmediately = true;
    return sample;
}

std::span<const std::uint8_t> accessUnit(const SampleBuffer& sample) noexcept {
    // Releasing the lease frees the bytes, so a released sample reads as empty; a span returned
    // earlier must not be used past that release.
    if (!sample.compressed || sample.compressed->isReleased()) {
        return {};
    }
    return sample.compressed->secondSection();
}

} // namespace CompressedSampleBuilder

namespace FormatColourDescription {

std::map<std::string, std::string> describe(const CompressedFormatDescription& format) {
    // A colour tag without an attachment value becomes "none", so the three keys are always
    // present.
    const auto text = [](std::optional<std::string_view> value) { return value ? std::string(*value) : std::string("none"); };
    return {{"primaries", text(attachmentValue(format.colour.primaries))},
            {"transfer", text(attachmentValue(format.colour.transfer))},
            {"matrix", text(attachmentValue(format.colour.matrix))}};
}

std::string text(const std::map<std::string, std::string>& description) {
    std::string out = "{";
    for (const auto& [key, value] : description) {
        // Past the opening brace the size exceeds 1, which puts the separator before each entry
        // but the first; an empty map gives "{}".
        out += (out.size() > 1 ? "; " : "") + key + " = " + value;
    }
    return out + "}";
}

} // namespace FormatColourDescription

} // namespace ov::video
