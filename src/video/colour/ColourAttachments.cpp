/*
 * Maps wire colour tags to the attachment strings of display surfaces and to the numeric codes of
 * decoders and encoders, and back. Four constant tables, one per tag type, hold these pairings;
 * rowOf searches them by tag and caseIn by string. On a surface, apply writes primaries, transfer
 * and matrix through ensure and, for BGRA, then derives a colour space from what the surface now
 * carries; tags reads the attachments back. Overrides take a detour through the smaller core tag
 * set.
 */
#include "video/colour/ColourAttachments.h"

#include <array>
#include <utility>

namespace ov::video {

namespace {

using namespace wire;
namespace V = ColourValue;

// The four row types share their field names, which is all that the templates below rely on. An
// empty value means the case has no attachment string, so it yields no list entry and cannot be
// found by string.
struct PrimariesRow { WireColourPrimaries tag; std::optional<std::string_view> value; std::uint8_t code; };
struct TransferRow { WireTransferFunction tag; std::optional<std::string_view> value; std::uint8_t code; };
struct MatrixRow { WireYCbCrMatrix tag; std::optional<std::string_view> value; std::uint8_t code; };
struct ChromaRow { WireChromaLocation tag; std::optional<std::string_view> value; std::uint8_t code; };

// Codes are those of ITU-T H.273 (2 = unspecified).
constexpr std::array<PrimariesRow, 7> primariesRows{{
    {WireColourPrimaries::unspecified, std::nullopt, 2},
    {WireColourPrimaries::bt709, V::primariesBT709, 1},
    {WireColourPrimaries::p3D65, V::primariesP3D65, 12},
    {WireColourPrimaries::bt2020, V::primariesBT2020, 9},
    {WireColourPrimaries::smpteC, V::primariesSMPTEC, 6},
    {WireColourPrimaries::ebu3213, V::primariesEBU3213, 22},
    {WireColourPrimaries::unrecognised, std::nullopt, 2},
}};
// explicitGamma has neither a string nor a code of its own, so downstream it behaves like
// unspecified.
constexpr std::array<TransferRow, 10> transferRows{{
    {WireTransferFunction::unspecified, std::nullopt, 2},
    {WireTransferFunction::bt709, V::transferBT709, 1},
    {WireTransferFunction::sRGB, V::transferSRGB, 13},
    {WireTransferFunction::bt2020, V::transferBT2020, 14},
    {WireTransferFunction::smpte240M, V::transferSMPTE240M, 7},
    {WireTransferFunction::linear, V::transferLinear, 8},
    {WireTransferFunction::explicitGamma, std::nullopt, 2},
    {WireTransferFunction::pq, V::transferPQ, 16},
    {WireTransferFunction::hlg, V::transferHLG, 18},
    {WireTransferFunction::unrecognised, std::nullopt, 2},
}};
// The matrix strings for BT.709 and BT.2020 equal those in the primaries and transfer tables, so a
// string identifies a case only together with its table.
constexpr std::array<MatrixRow, 6> matrixRows{{
    {WireYCbCrMatrix::unspecified, std::nullopt, 2},
    {WireYCbCrMatrix::bt709, V::matrixBT709, 1},
    {WireYCbCrMatrix::bt601, V::matrixBT601, 6},
    {WireYCbCrMatrix::bt2020, V::matrixBT2020, 9},
    {WireYCbCrMatrix::smpte240M, V::matrixSMPTE240M, 7},
    {WireYCbCrMatrix::unrecognised, std::nullopt, 2},
}};
// libavcodec's AVChromaLocation numbering: 1 left, 2 center, 3 top left, 4 top, 5 bottom left, 6 bottom.
constexpr std::array<ChromaRow, 9> chromaRows{{
    {WireChromaLocation::unspecified, std::nullopt, 0},
    {WireChromaLocation::left, V::chromaLeft, 1},
    {WireChromaLocation::center, V::chromaCenter, 2},
    {WireChromaLocation::topLeft, V::chromaTopLeft, 3},
    {WireChromaLocation::top, V::chromaTop, 4},
    {WireChromaLocation::bottomLeft, V::chromaBottomLeft, 5},
    {WireChromaLocation::bottom, V::chromaBottom, 6},
    {WireChromaLocation::dv420, V::chromaDV420, 0},
    {WireChromaLocation::unrecognised, std::nullopt, 0},
}};

// Linear search by tag. The pointer refers to a constant table with static storage, so it stays
// valid after the call; it is null for a tag that has no row.
template <class Rows, class Tag>
const auto* rowOf(const Rows& rows, Tag tag) noexcept {
    for (const auto& row : rows) {
        if (row.tag == tag) {
            return &row;
        }
    }
    // The cast gives this return the same pointer type as the one in the loop; a bare nullptr
    // would break the deduction of the return type.
    return static_cast<const typename Rows::value_type*>(nullptr);
}

// Reverse search by string; the first match wins, so row order would matter if two rows shared a
// string. decltype on the member access yields the plain enum type even though rows is const.
template <class Rows>
auto caseIn(const Rows& rows, std::string_view value) noexcept -> std::optional<decltype(rows[0].tag)> {
    for (const auto& row : rows) {
        // Rows without a value are passed over, so neither unspecified nor unrecognised can come
        // out of here; callers choose between those two themselves.
        if (row.value && *row.value == value) {
            return row.tag;
        }
    }
    return std::nullopt;
}

template <class Row>
void appendTag(std::vector<ColourTag>& list, ColourTagKind kind, const Row* row) {
    // Skipping rows without a value also keeps code 2 out of the list: a consumer sees a missing
    // entry rather than an explicit unspecified one.
    if (row && row->value) {
        list.push_back(ColourTag{kind, *row->value, row->code});
    }
}

} // namespace

// A tag without a row and a row without a string both give nullopt, which ensure then treats as
// "no attachment". The three overloads below work the same way.
std::optional<std::string_view> attachmentValue(WireColourPrimaries primaries) noexcept {
    const auto* row = rowOf(primariesRows, primaries);
    return row ? row->value : std::nullopt;
}
std::optional<std::string_view> attachmentValue(WireTransferFunction transfer) noexcept {
    const auto* row = rowOf(transferRows, transfer);
    return row ? row->value : std::nullopt;
}
std::optional<std::string_view> attachmentValue(WireYCbCrMatrix matrix) noexcept {
    const auto* row = rowOf(matrixRows, matrix);
    return row ? row->value : std::nullopt;
}
std::optional<std::string_view> attachmentValue(WireChromaLocation location) noexcept {
    const auto* row = rowOf(chromaRows, location);
    return row ? row->value : std::nullopt;
}

// Each specialisation ties an enum to its table. A new enum needs its own table and
// specialisation, since the primary template is only declared.
template <>
std::optional<WireColourPrimaries> caseOfAttachment(std::string_view value) noexcept { return caseIn(primariesRows, value); }
template <>
std::optional<WireTransferFunction> caseOfAttachment(std::string_view value) noexcept { return caseIn(transferRows, value); }
template <>
std::optional<WireYCbCrMatrix> caseOfAttachment(std::string_view value) noexcept { return caseIn(matrixRows, value); }
template <>
std::optional<WireChromaLocation> caseOfAttachment(std::string_view value) noexcept { return caseIn(chromaRows, value); }

AttachmentKey ColourTag::attachmentKey() const noexcept {
    switch (kind) {
    case ColourTagKind::primaries: return AttachmentKey::colourPrimaries;
    case ColourTagKind::transferFunction: return AttachmentKey::transferFunction;
    // The matrix case leaves the switch so that the final return serves it and the function
    // returns a key on every path.
    case ColourTagKind::yCbCrMatrix: break;
    }
    return AttachmentKey::yCbCrMatrix;
}

std::vector<ColourTag> colourTagList(const WireColourTags& tags) {
    std::vector<ColourTag> list;
    // Three is the upper limit, one entry per append below. For example, bt709 primaries,
    // explicitGamma and bt601 give two entries, with codes 1 and 6.
    list.reserve(3);
    appendTag(list, ColourTagKind::primaries, rowOf(primariesRows, tags.primaries));
    appendTag(list, ColourTagKind::transferFunction, rowOf(transferRows, tags.transfer));
    appendTag(list, ColourTagKind::yCbCrMatrix, rowOf(matrixRows, tags.matrix));
    return list;
}

namespace {

// Widens core tags to wire tags. Core values not named here become unspecified, and chromaLocation
// keeps its default because it is not set.
WireColourTags wireOf(const ColourTags& tags) noexcept {
    WireColourTags wire;
    wire.primaries = tags.primaries == ColourPrimaries::bt709       ? WireColourPrimaries::bt709
                     : tags.primaries == ColourPrimaries::displayP3 ? WireColourPrimaries::p3D65
                                                                    : WireColourPrimaries::unspecified;
    wire.transfer = tags.transfer == TransferFunction::bt709  ? WireTransferFunction::bt709
                    : tags.transfer == TransferFunction::sRGB ? WireTransferFunction::sRGB
                                                              : WireTransferFunction::unspecified;
    wire.matrix = tags.matrix == YCbCrMatrix::bt709   ? WireYCbCrMatrix::bt709
                  : tags.matrix == YCbCrMatrix::bt601 ? WireYCbCrMatrix::bt601
                                                      : WireYCbCrMatrix::unspecified;
    return wire;
}

// Narrows wire tags to the core set, with loss: bt2020, pq or hlg become unspecified, so
// wireOf(coreOf(x)) does not restore every x.
ColourTags coreOf(const WireColourTags& tags) noexcept {
    ColourTags core;
    core.primaries = tags.primaries == WireColourPrimaries::bt709   ? ColourPrimaries::bt709
                     : tags.primaries == WireColourPrimaries::p3D65 ? ColourPrimaries::displayP3
                                                                    : ColourPrimaries::unspecified;
    core.transfer = tags.transfer == WireTransferFunction::bt709  ? TransferFunction::bt709
                    : tags.transfer == WireTransferFunction::sRGB ? TransferFunction::sRGB
                                                                  : TransferFunction::unspecified;
    core.matrix = tags.matrix == WireYCbCrMatrix::bt709   ? YCbCrMatrix::bt709
                  : tags.matrix == WireYCbCrMatrix::bt601 ? YCbCrMatrix::bt601
                                                          : YCbCrMatrix::unspecified;
    return core;
}

} // namespace

std::vector<ColourTag> colourTagList(const ColourTags& tags) { return colourTagList(wireOf(tags)); }

WireColourTags overridden(const WireColourTags& tags, ColourTagOverride colourOverride) noexcept {
    // This early return is what preserves tags such as pq or bt2020 when nothing is overridden;
    // the conversion below would flatten them to unspecified.
    if (colourOverride == ColourTagOverride::automatic) {
        return tags;
    }
    auto result = wireOf(applied(colourOverride, coreOf(tags)));
    // The core tags carry no chroma location through the round trip, so it is copied back from the
    // input.
    result.chromaLocation = tags.chromaLocation;
    return result;
}

std::uint8_t chromaLocationCode(WireChromaLocation location) noexcept {
    const auto* row = rowOf(chromaRows, location);
    // 0 stands for unspecified, and dv420 also gives 0 although it has an attachment string.
    return row ? row->code : 0;
}

namespace ColourAttachments {

bool ensure(AttachmentKey key, std::optional<std::string_view> value, DisplaySurface& surface) {
    const auto current = surface.attachment(key);
    // Two empty optionals compare equal, so removing an attachment that is not there counts as no
    // change and writes nothing.
    if (current == value) {
        return false;
    }
    surface.setAttachment(key, value);
    return true;
}

namespace {

// The named colour spaces a surface's primaries and transfer describe.
std::optional<std::string_view> colourSpaceFor(std::optional<std::string_view> primaries,
                                               std::optional<std::string_view> transfer) {
    // Both halves are needed; primaries alone do not select a colour space.
    if (!primaries || !transfer) {
        return std::nullopt;
    }
    struct Space { std::string_view primaries, transfer, name; };
    // Each primaries and transfer pair occurs once, so the order is free. Pairs not listed, such
    // as BT.709 primaries with PQ, have no name and give nullopt.
    static constexpr std::array<Space, 7> spaces{{
        {V::primariesBT709, V::transferSRGB, "sRGB"},
        {V::primariesBT709, V::transferBT709, "ITU-R BT.709"},
        {V::primariesP3D65, V::transferSRGB, "Display P3"},
        {V::primariesP3D65, V::transferBT709, "Display P3 (ITU-R BT.709 transfer)"},
        {V::primariesBT2020, V::transferPQ, "ITU-R BT.2100 PQ"},
        {V::primariesBT2020, V::transferHLG, "ITU-R BT.2100 HLG"},
        {V::primariesBT2020, V::transferBT2020, "ITU-R BT.2020"},
    }};
    for (const auto& space : spaces) {
        if (space.primaries == *primaries && space.transfer == *transfer) {
            return space.name;
        }
    }
    return std::nullopt;
}

} // namespace

void attachColourSpace(DisplaySurface& surface, bool replacingCurrent) {
    // Without replacingCurrent an existing colour space is kept, even if it does not match the
    // other tags; a missing one is still filled in.
    if (!replacingCurrent && surface.attachment(AttachmentKey::colourSpace)) {
        return;
    }
    // The inputs come from the surface, not from the caller, so primaries and transfer must be
    // attached first. When they name no space, nullopt is passed and replaces the old colour
    // space.
    surface.setAttachment(AttachmentKey::colourSpace,
                          colourSpaceFor(surface.attachment(AttachmentKey::colourPrimaries),
                                         surface.attachment(AttachmentKey::transferFunction)));
}

void apply(const WireColourTags& tags, PixelLayout layout, DisplaySurface& surface) {
    bool changed = ensure(AttachmentKey::colourPrimaries, attachmentValue(tags.primaries), surface);
    // ensure stands left of || on purpose: with changed first, short-circuiting would skip the
    // write once an earlier tag had changed.
    changed = ensure(AttachmentKey::transferFunction, attachmentValue(tags.transfer), surface) || changed;
    changed = ensure(AttachmentKey::yCbCrMatrix, attachmentValue(tags.matrix), surface) || changed;
    // Runs after the three writes because it reads them back. With bt709 primaries and sRGB
    // transfer the surface gets "sRGB". If no tag changed, only a missing colour space is added.
    if (layout == PixelLayout::bgra) {
        attachColourSpace(surface, changed);
    }
}

WireChromaLocation chromaLocation(const DisplaySurface& surface) {
    // Only the top field's attachment is consulted.
    const auto value = surface.attachment(AttachmentKey::chromaLocationTopField);
    if (!value) {
        return WireChromaLocation::unspecified;
    }
    return caseOfAttachment<WireChromaLocation>(*value).value_or(WireChromaLocation::unrecognised);
}

WireColourTags tags(const DisplaySurface& surface) {
    // E is deduced from the second argument, which is also the result when the attachment is
    // absent; a string that is present but not in the table gives unrecognised instead.
    const auto read = [&surface]<class E>(AttachmentKey key, E unspecified) {
        const auto value = surface.attachment(key);
        return value ? caseOfAttachment<E>(*value).value_or(E::unrecognised) : unspecified;
    };
    WireColourTags result;
    result.primaries = read(AttachmentKey::colourPrimaries, WireColourPrimaries::unspecified);
    result.transfer = read(AttachmentKey::transferFunction, WireTransferFunction::unspecified);
    result.matrix = read(AttachmentKey::yCbCrMatrix, WireYCbCrMatrix::unspecified);
    result.chromaLocation = chromaLocation(surface);
    return result;
}

} // namespace ColourAttachments

} // namespace ov::video
