/*
 * Defines the small enums and variant-like values from which display and screenshot settings are
 * composed. The enums carry token tables for their stored names, while MirrorMember has its own
 * JSON form, implemented in the source file. MirrorMember and EncoderRestriction also supply
 * equality and hashing, which have to stay consistent with each other. EncoderRestriction needs
 * the most care there, since one of its fields counts only for one kind.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/quality/QualityChoice.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <variant>

// Small values that per-display and screenshot settings are made of.
namespace ov {

/// Whether the computer extends its desktop onto the display or mirrors a screen to it.
enum class ScreenUse : std::uint8_t { extended, mirror };
template <> struct EnumTokens<ScreenUse> {
    // As in the other tables here, the tokens follow the declaration order of the enum. They are
    // the names used for stored values, so changing one affects data that is already saved.
    static constexpr std::array<std::string_view, 2> tokens{"extended", "mirror"};
};

// Separate from the alternatives of MirrorMember, which are a screen, a display or the automatic
// choice. Only "display" appears in both sets of names.
enum class MirrorMemberKind : std::uint8_t { builtIn, external, display };
template <> struct EnumTokens<MirrorMemberKind> {
    static constexpr std::array<std::string_view, 3> tokens{"builtIn", "external", "display"};
};

enum class BrightnessSource : std::uint8_t { slider, keys };
template <> struct EnumTokens<BrightnessSource> {
    static constexpr std::array<std::string_view, 2> tokens{"slider", "keys"};
};

enum class AfterCapture : std::uint8_t { openEditor, copyAndClose, saveAndClose };
template <> struct EnumTokens<AfterCapture> {
    static constexpr std::array<std::string_view, 3> tokens{"openEditor", "copyAndClose",
                                                            "saveAndClose"};
};

enum class ScreenRecordingFormat : std::uint8_t { video, gif };
template <> struct EnumTokens<ScreenRecordingFormat> {
    static constexpr std::array<std::string_view, 2> tokens{"video", "gif"};
};

/// Which screen takes part in a mirror set: a screen of the computer by its UUID, a display of
/// this system by its installation, or the system's own choice.
struct MirrorMember {
    struct Screen {
        Uuid uuid;
        friend bool operator==(const Screen&, const Screen&) = default;
    };
    struct Display {
        InstallationID installation;
        friend bool operator==(const Display&, const Display&) = default;
    };
    struct Automatic {
        friend bool operator==(const Automatic&, const Automatic&) = default;
    };

    // A default-constructed member is the automatic choice, although Automatic is the last
    // alternative; without this initialiser the variant would start as a Screen.
    std::variant<Screen, Display, Automatic> member = Automatic{};

    static MirrorMember screen(Uuid uuid) { return {Screen{uuid}}; }
    static MirrorMember display(InstallationID installation) { return {Display{installation}}; }
    static MirrorMember automatic() { return {Automatic{}}; }

    friend bool operator==(const MirrorMember&, const MirrorMember&) = default;
};

/// Why one encoder choice cannot be honoured for a known display.
struct EncoderRestriction {
    enum class Kind : std::uint8_t {
        lossless,
        displayCannotDecodeVideo,
        displayLacksHardwareHEVC,
        computerLacksHardwareHEVC,
        failedInSession,
        bc7NotOffered,
        bc7ComputerTooSlow,
    };

    // The kind decides whether losslessReason means anything, so check it before reading the
    // reason.
    Kind kind = Kind::failedInSession;
    /// Only for `lossless`: the reason the lossless choice is restricted.
    QualityRestriction losslessReason = QualityRestriction::linkTooSlowForLossless;

    static constexpr EncoderRestriction lossless(QualityRestriction reason) noexcept {
        return {Kind::lossless, reason};
    }
    // Meant for the kinds without a reason of their own; the second value is only a filler that
    // equality and hash skip. Use lossless() for that kind, or the filler would become its actual
    // reason.
    static constexpr EncoderRestriction of(Kind kind) noexcept {
        return {kind, QualityRestriction::linkTooSlowForLossless};
    }

    friend constexpr bool operator==(const EncoderRestriction& a,
                                     const EncoderRestriction& b) noexcept {
        // Two failedInSession values are equal whatever their losslessReason holds, while two
        // lossless values must also agree on the reason.
        return a.kind == b.kind &&
               (a.kind != Kind::lossless || a.losslessReason == b.losslessReason);
    }
};
template <> struct EnumTokens<EncoderRestriction::Kind> {
    // Seven tokens for seven kinds, in the same order; the array size has to grow with the enum.
    static constexpr std::array<std::string_view, 7> tokens{
        "lossless",
        "displayCannotDecodeVideo",
        "displayLacksHardwareHEVC",
        "computerLacksHardwareHEVC",
        "failedInSession",
        "bc7NotOffered",
        "bc7ComputerTooSlow",
    };
};

// These declarations pair with the OV_DEFINE_STORED_ENUM lines in DisplaySettingValues.cpp.
// EncoderRestriction::Kind has tokens but is not among them.
OV_DECLARE_STORED_ENUM(ScreenUse);
OV_DECLARE_STORED_ENUM(MirrorMemberKind);
OV_DECLARE_STORED_ENUM(BrightnessSource);
OV_DECLARE_STORED_ENUM(AfterCapture);
OV_DECLARE_STORED_ENUM(ScreenRecordingFormat);
/// A record with exactly one case key: {"automatic": {}}, {"screen": {"_0": UUID}} or
/// {"display": {"_0": identifier}}.
void to_json(nlohmann::json& json, const MirrorMember& value);
// Assigns the value only after the payload has been read, so a failed read leaves it as it was.
void from_json(const nlohmann::json& json, MirrorMember& value);

} // namespace ov

template <> struct std::hash<ov::MirrorMember> {
    std::size_t operator()(const ov::MirrorMember& m) const noexcept {
        if (const auto* screen = std::get_if<ov::MirrorMember::Screen>(&m.member)) {
            // The numbers 0, 1 and 2 keep the cases apart, so a screen and a display built on the
            // same UUID do not hash from identical input.
            return ov::hashValues(0, screen->uuid);
        }
        if (const auto* display = std::get_if<ov::MirrorMember::Display>(&m.member)) {
            return ov::hashValues(1, display->installation);
        }
        // Automatic carries no data, so its case number alone is the hash and every automatic
        // member hashes alike.
        return std::hash<int>{}(2);
    }
};
template <> struct std::hash<ov::EncoderRestriction> {
    std::size_t operator()(const ov::EncoderRestriction& r) const noexcept {
        std::size_t seed = std::hash<int>{}(static_cast<int>(r.kind));
        // The reason is mixed in under the same condition that equality uses. Hashing it for other
        // kinds could give two equal restrictions different hashes and break lookups in unordered
        // containers.
        if (r.kind == ov::EncoderRestriction::Kind::lossless) {
            ov::hashCombine(seed, std::hash<std::string_view>{}(ov::toToken(r.losslessReason)));
        }
        return seed;
    }
};
