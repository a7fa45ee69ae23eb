#pragma once

#include "core/debug/ColourTagOverride.h"
#include "core/format/ColourTags.h"
#include "core/format/PixelLayout.h"
#include "video/surface/DisplaySurface.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov::video {

/// The attachment values of the colour tags: fixed strings, one per tag case that has a
/// counterpart. Everything that tags a picture, a decoder or an encoder goes through these tables.
namespace ColourValue {
inline constexpr std::string_view primariesBT709 = "ITU_R_709_2";
inline constexpr std::string_view primariesP3D65 = "P3_D65";
inline constexpr std::string_view primariesBT2020 = "ITU_R_2020";
inline constexpr std::string_view primariesSMPTEC = "SMPTE_C";
inline constexpr std::string_view primariesEBU3213 = "EBU_3213";
inline constexpr std::string_view transferBT709 = "ITU_R_709_2";
inline constexpr std::string_view transferSRGB = "IEC_sRGB";
inline constexpr std::string_view transferBT2020 = "ITU_R_2020";
inline constexpr std::string_view transferSMPTE240M = "SMPTE_240M_1995";
inline constexpr std::string_view transferLinear = "Linear";
inline constexpr std::string_view transferPQ = "SMPTE_ST_2084_PQ";
inline constexpr std::string_view transferHLG = "ITU_R_2100_HLG";
inline constexpr std::string_view matrixBT709 = "ITU_R_709_2";
inline constexpr std::string_view matrixBT601 = "ITU_R_601_4";
inline constexpr std::string_view matrixBT2020 = "ITU_R_2020";
inline constexpr std::string_view matrixSMPTE240M = "SMPTE_240M_1995";
inline constexpr std::string_view chromaLeft = "Left";
inline constexpr std::string_view chromaCenter = "Center";
inline constexpr std::string_view chromaTopLeft = "TopLeft";
inline constexpr std::string_view chromaTop = "Top";
inline constexpr std::string_view chromaBottomLeft = "BottomLeft";
inline constexpr std::string_view chromaBottom = "Bottom";
inline constexpr std::string_view chromaDV420 = "DV 4:2:0";
} // namespace ColourValue

std::optional<std::string_view> attachmentValue(wire::WireColourPrimaries primaries) noexcept;
std::optional<std::string_view> attachmentValue(wire::WireTransferFunction transfer) noexcept;
std::optional<std::string_view> attachmentValue(wire::WireYCbCrMatrix matrix) noexcept;
std::optional<std::string_view> attachmentValue(wire::WireChromaLocation location) noexcept;

/// The first case, in case order, whose attachment value equals the given one; none when no case
/// does.
template <class E>
std::optional<E> caseOfAttachment(std::string_view value) noexcept;
template <>
std::optional<wire::WireColourPrimaries> caseOfAttachment(std::string_view value) noexcept;
template <>
std::optional<wire::WireTransferFunction> caseOfAttachment(std::string_view value) noexcept;
template <>
std::optional<wire::WireYCbCrMatrix> caseOfAttachment(std::string_view value) noexcept;
template <>
std::optional<wire::WireChromaLocation> caseOfAttachment(std::string_view value) noexcept;

/// Which of the three reasoned-about tags an entry sets.
enum class ColourTagKind : std::uint8_t { primaries, transferFunction, yCbCrMatrix };

/// One colour tag with everything a consumer needs: the attachment key and value for pictures,
/// and the code point of ITU-T H.273 that decoders' and encoders' colour fields (libavcodec's
/// `color_primaries`, x264's VUI) take.
struct ColourTag {
    ColourTagKind kind = ColourTagKind::primaries;
    std::string_view value;
    std::uint8_t code = 2; // H.273 "unspecified"

    AttachmentKey attachmentKey() const noexcept;
    friend bool operator==(const ColourTag&, const ColourTag&) = default;
};

/// Up to three entries, primaries, transfer, matrix; a tag without a value gives none; the chroma
/// location never gives one.
std::vector<ColourTag> colourTagList(const wire::WireColourTags& tags);
std::vector<ColourTag> colourTagList(const ColourTags& tags);

/// The wire tags with a developer override applied; `automatic` keeps them whatever they are, the
/// chroma location never changes.
wire::WireColourTags overridden(const wire::WireColourTags& tags, ColourTagOverride colourOverride) noexcept;

/// The H.273 chroma sample location type of libavcodec's `chroma_sample_location` (0 unspecified).
std::uint8_t chromaLocationCode(wire::WireChromaLocation location) noexcept;

/// Operations on a surface's colour attachments. They compare before they write, so a recycled
/// surface that already carries the right tags is not touched.
namespace ColourAttachments {
/// Sets, replaces or removes the attachment; true when the surface changed.
bool ensure(AttachmentKey key, std::optional<std::string_view> value, DisplaySurface& surface);
/// Attaches the colour space the surface's attachments describe (none when they describe none).
void attachColourSpace(DisplaySurface& surface, bool replacingCurrent);
/// Primaries, transfer and matrix as attachments; BGRA also gets its colour space refreshed when a
/// tag changed. The chroma location is not applied.
void apply(const wire::WireColourTags& tags, PixelLayout layout, DisplaySurface& surface);
/// The chroma location attached to the surface: unspecified without one, unrecognised when no case
/// knows its value.
wire::WireChromaLocation chromaLocation(const DisplaySurface& surface);
/// The four tags read back from the attachments (unknown values read as unrecognised).
wire::WireColourTags tags(const DisplaySurface& surface);
} // namespace ColourAttachments

} // namespace ov::video
