#pragma once

#include "ports/frame/CompressedFormatDescription.h"
#include "ports/frame/DisplaySample.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace ov::video {

/// Turns the pieces of a received compressed frame into the format and sample a decoder takes,
/// and back. Stateless: nothing here keeps state, logs or touches a thread.
namespace CompressedSampleBuilder {

/// The status of a sample that cannot be made from an empty access unit.
constexpr std::int32_t emptyAccessUnitStatus = -12702;

using FormatResult = std::variant<std::shared_ptr<const CompressedFormatDescription>, FrameAssemblyFailure>;
using SampleResult = std::variant<SampleBuffer, FrameAssemblyFailure>;

/// The format of the parameter-set section (16-bit little-endian lengths, `count` sets): its
/// dimensions from the sequence parameter set, and the colour tags. A malformed section or the
/// wrong count is `invalidParameterSets`; sets without a readable sequence parameter set are
/// `formatCreationFailed` with the invalid-data status.
FormatResult makeFormat(CompressedCodec codec, std::span<const std::uint8_t> parameterSetSection, std::uint8_t count,
                        std::uint8_t unitLengthSize, const wire::WireColourTags& colour);
/// An undecoded sample holding its own copy of the access unit, shown at once.
SampleResult makeSample(std::span<const std::uint8_t> accessUnit, std::shared_ptr<const CompressedFormatDescription> format,
                        bool standsAlone);
/// The access unit a sample holds; empty when it holds none.
std::span<const std::uint8_t> accessUnit(const SampleBuffer& sample) noexcept;

} // namespace CompressedSampleBuilder

/// The colour of a format for log lines: "primaries", "transfer" and "matrix", each the value or
/// "none".
namespace FormatColourDescription {
std::map<std::string, std::string> describe(const CompressedFormatDescription& format);
/// The standard dictionary form, keys in order: {matrix = ...; primaries = ...; transfer = ...}.
std::string text(const std::map<std::string, std::string>& description);
} // namespace FormatColourDescription

} // namespace ov::video
