/*
 * Describes how a picture's numbers are to be read as colour, by its primaries, transfer function
 * and YCbCr matrix. A fresh value leaves all three unspecified, and desktopIn fills all three for
 * a desktop picture. The tags travel as one value that can be compared, hashed and stored as JSON.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

enum class ColourPrimaries { bt709, displayP3, unspecified };
// There is no displayP3 here because Display P3 uses the sRGB transfer curve; only its primaries
// differ.
enum class TransferFunction { bt709, sRGB, unspecified };
enum class YCbCrMatrix { bt709, bt601, unspecified };
/// The colour space of a computer's desktop.
enum class DesktopColourSpace { standard, displayP3 };

template <>
struct EnumTokens<ColourPrimaries> {
    // The order follows the enumerators, here and in the token lists below.
    static constexpr std::array<std::string_view, 3> tokens{"bt709", "displayP3", "unspecified"};
};
template <>
struct EnumTokens<TransferFunction> {
    static constexpr std::array<std::string_view, 3> tokens{"bt709", "sRGB", "unspecified"};
};
template <>
struct EnumTokens<YCbCrMatrix> {
    static constexpr std::array<std::string_view, 3> tokens{"bt709", "bt601", "unspecified"};
};
template <>
struct EnumTokens<DesktopColourSpace> {
    static constexpr std::array<std::string_view, 2> tokens{"standard", "displayP3"};
};

/// The colour description carried by every picture stream.
struct ColourTags {
    ColourPrimaries primaries = ColourPrimaries::unspecified;
    TransferFunction transfer = TransferFunction::unspecified;
    YCbCrMatrix matrix = YCbCrMatrix::unspecified;

    static const ColourTags untagged;
    static const ColourTags desktop;

    /// The tags of a desktop picture in the given colour space.
    static constexpr ColourTags desktopIn(DesktopColourSpace space) noexcept {
        // The two spaces differ in their primaries alone; transfer function and matrix are the
        // same in both branches.
        return space == DesktopColourSpace::displayP3
                   ? ColourTags{ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::bt709}
                   : ColourTags{ColourPrimaries::bt709, TransferFunction::sRGB, YCbCrMatrix::bt709};
    }

    friend constexpr bool operator==(const ColourTags&, const ColourTags&) = default;
};

inline constexpr ColourTags ColourTags::untagged{};
// The same value as desktopIn(DesktopColourSpace::standard); a change to one has to be made in the
// other.
inline constexpr ColourTags ColourTags::desktop{ColourPrimaries::bt709, TransferFunction::sRGB, YCbCrMatrix::bt709};

// Each declaration has its OV_DEFINE_STORED_ENUM counterpart in FormatValues.cpp; a further stored
// enum needs both.
OV_DECLARE_STORED_ENUM(ColourPrimaries);
OV_DECLARE_STORED_ENUM(TransferFunction);
OV_DECLARE_STORED_ENUM(YCbCrMatrix);
OV_DECLARE_STORED_ENUM(DesktopColourSpace);

/// Keys "primaries", "transfer", "matrix", each the exact case text.
void to_json(nlohmann::json& json, const ColourTags& value);
void from_json(const nlohmann::json& json, ColourTags& value);

} // namespace ov

template <>
struct std::hash<ov::ColourTags> {
    std::size_t operator()(const ov::ColourTags& tags) const noexcept {
        // Covers the same three fields as the equality, so equal tags hash alike. A new field
        // belongs in the comparison, the hash and the stored form.
        return ov::hashValues(tags.primaries, tags.transfer, tags.matrix);
    }
};
