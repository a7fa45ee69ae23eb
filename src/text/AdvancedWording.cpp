/*
 * Supplies the words of a settings page: titles, captions, choices' names and the sentences that
 * explain why a choice can't be used. Nothing is stored here; each function maps its arguments to
 * a catalogue key and has `TextCatalog` return the text or fill in names and numbers. Most
 * functions are a single lookup, while the rest switch on a setting or on a reason worked out
 * elsewhere. They share small helpers, so an encoder or codec reads the same in a picker, a
 * restriction and a caption. Sentences that come in two parts are looked up separately and joined
 * with a space.
 */
#include "text/AdvancedWording.h"

#include "text/LinkWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include <fmt/format.h>

namespace ov {

// Each entry ties an enumerator to its catalogue key. The two can't be derived from one another:
// `exportFailedNotPermitted` stands for "advanced.exportFailed.notPermitted", with a dot inside.
// Renaming an enumerator therefore leaves the key alone, while changing the string makes the
// lookup ask for another text. Each entry but the last must end in a backslash, or the list stops
// there.
#define OV_ADVANCED_WORDING_KEYS(X)                                                                          \
    X(header, "advanced.header")                                                                             \
    X(resetToDefaults, "advanced.resetToDefaults")                                                           \
    X(awaitingDisplay, "advanced.awaitingDisplay")                                                           \
    X(encoding, "advanced.encoding")                                                                         \
    X(encoder, "advanced.encoder")                                                                           \
    X(encoderCaption, "advanced.encoderCaption")                                                             \
    X(encoderInfo, "advanced.encoderInfo")                                                                   \
    X(encoderInfoAutomatic, "advanced.encoderInfoAutomatic")                                                 \
    X(encoderInfoLossless, "advanced.encoderInfoLossless")                                                   \
    X(encoderInfoHEVC, "advanced.encoderInfoHEVC")                                                           \
    X(encoderInfoH264, "advanced.encoderInfoH264")                                                           \
    X(encoderInfoBC7, "advanced.encoderInfoBC7")                                                             \
    X(lossless, "advanced.lossless")                                                                         \
    X(hevc, "advanced.hevc")                                                                                 \
    X(h264, "advanced.h264")                                                                                 \
    X(bc7, "advanced.bc7")                                                                                   \
    X(bc7NotOffered, "advanced.bc7NotOffered")                                                               \
    X(bc7LinkTooSlow, "advanced.bc7LinkTooSlow")                                                             \
    X(bc7ComputerTooSlow, "advanced.bc7ComputerTooSlow")                                                     \
    X(bc7FullNotCarried, "advanced.bc7FullNotCarried")                                                       \
    X(encoderLosslessDisplayCannotShow, "advanced.encoderLosslessDisplayCannotShow")                         \
    X(encoderLosslessLinkTooSlow, "advanced.encoderLosslessLinkTooSlow")                                     \
    X(encoderLosslessFailed, "advanced.encoderLosslessFailed")                                               \
    X(encoderDisplayCannotDecodeVideo, "advanced.encoderDisplayCannotDecodeVideo")                           \
    X(encoderDisplayLacksHEVC, "advanced.encoderDisplayLacksHEVC")                                           \
    X(encoderComputerLacksHEVC, "advanced.encoderComputerLacksHEVC")                                         \
    X(encoderFailedInSession, "advanced.encoderFailedInSession")                                             \
    X(encoderBC7NotOffered, "advanced.encoderBC7NotOffered")                                                 \
    X(encoderBC7ComputerTooSlow, "advanced.encoderBC7ComputerTooSlow")                                       \
    X(encoderUsing, "advanced.encoderUsing")                                                                 \
    X(thunderboltNotForTouch, "advanced.thunderboltNotForTouch")                                             \
    X(colour, "advanced.colour")                                                                             \
    X(colourStandard, "advanced.colourStandard")                                                             \
    X(colourFull, "advanced.colourFull")                                                                     \
    X(colourCaption, "advanced.colourCaption")                                                               \
    X(colourEveryLevel, "advanced.colourEveryLevel")                                                         \
    X(colourWhenStill, "advanced.colourWhenStill")                                                           \
    X(colourPausedBesideHighest, "advanced.colourPausedBesideHighest")                                       \
    X(colourManualCodec, "advanced.colourManualCodec")                                                       \
    X(colourDisplayCannot, "advanced.colourDisplayCannot")                                                   \
    X(colourLinkTooSlow, "advanced.colourLinkTooSlow")                                                       \
    X(colourMacCannot, "advanced.colourMacCannot")                                                           \
    X(frameRateCap, "advanced.frameRateCap")                                                                 \
    X(compressedLevelsOnly, "advanced.compressedLevelsOnly")                                                 \
    X(bitRateLimit, "advanced.bitRateLimit")                                                                 \
    X(transport, "advanced.transport")                                                                       \
    X(preferredConnection, "advanced.preferredConnection")                                                   \
    X(port, "advanced.port")                                                                                 \
    X(portInUse, "advanced.portInUse")                                                                       \
    X(portTaken, "advanced.portTaken")                                                                       \
    X(portNotInUse, "advanced.portNotInUse")                                                                 \
    X(portCaption, "advanced.portCaption")                                                                   \
    X(portInvalid, "advanced.portInvalid")                                                                   \
    X(lowLatency, "advanced.lowLatency")                                                                     \
    X(lowLatencyCaption, "advanced.lowLatencyCaption")                                                       \
    X(keepsMotionSmooth, "advanced.keepsMotionSmooth")                                                       \
    X(keepsMotionSmoothCaption, "advanced.keepsMotionSmoothCaption")                                         \
    X(versionOn, "advanced.versionOn")                                                                       \
    X(displayGroup, "advanced.displayGroup")                                                                 \
    X(rememberArrangement, "advanced.rememberArrangement")                                                   \
    X(forgetArrangement, "advanced.forgetArrangement")                                                       \
    X(arrangementCaption, "advanced.arrangementCaption")                                                     \
    X(diagnostics, "advanced.diagnostics")                                                                   \
    X(statisticsOverlay, "advanced.statisticsOverlay")                                                       \
    X(menuStatistics, "advanced.menuStatistics")                                                             \
    X(logLevel, "advanced.logLevel")                                                                         \
    X(logDetailed, "advanced.logDetailed")                                                                   \
    X(logDebug, "advanced.logDebug")                                                                         \
    X(exportDiagnostics, "advanced.exportDiagnostics")                                                       \
    X(exportMessage, "advanced.exportMessage")                                                               \
    X(exportPrompt, "advanced.exportPrompt")                                                                 \
    X(exportFailed, "advanced.exportFailed")                                                                 \
    X(exportFailedNotPermitted, "advanced.exportFailed.notPermitted")                                        \
    X(exportFailedDiskFull, "advanced.exportFailed.diskFull")                                                \
    X(exportFailedReadOnlyDisk, "advanced.exportFailed.readOnlyDisk")                                        \
    X(exportFailedOther, "advanced.exportFailed.other")                                                      \
    X(showLogs, "advanced.showLogs")                                                                         \
    X(exportWindow, "advanced.exportWindow")                                                                 \
    X(logsNotShown, "advanced.logsNotShown")                                                                 \
    X(logsFolder, "advanced.logsFolder")                                                                     \
    X(resetAll, "advanced.resetAll")                                                                         \
    X(resetAllTitle, "advanced.resetAllTitle")                                                               \
    X(resetAllMessage, "advanced.resetAllMessage")                                                           \
    X(diagnosticsCaption, "advanced.diagnosticsCaption")                                                     \
    X(encryption, "advanced.encryption")                                                                     \
    X(encryptConnections, "advanced.encryptConnections")                                                     \
    X(encryptConnectionsComputerCaption, "advanced.encryptConnectionsComputerCaption")                       \
    X(encryptConnectionsInfo, "advanced.encryptConnectionsInfo")                                             \
    X(encryptConnectionsComputerInfo, "advanced.encryptConnectionsComputerInfo")                             \
    X(encryptConnectionsDisplayCaption, "advanced.encryptConnectionsDisplayCaption")                         \
    X(forgetTrustedDisplays, "advanced.forgetTrustedDisplays")                                               \
    X(forgetTrustedDisplaysTitle, "advanced.forgetTrustedDisplaysTitle")                                     \
    X(forgetTrustedDisplaysMessage, "advanced.forgetTrustedDisplaysMessage")                                 \
    X(stageLayout, "advanced.stageLayout")                                                                   \
    X(stageLayoutSeparate, "advanced.stageLayoutSeparate")                                                   \
    X(stageLayoutSideBySide, "advanced.stageLayoutSideBySide")                                               \
    X(stageLayoutSeparateCaption, "advanced.stageLayoutSeparateCaption")                                     \
    X(stageLayoutSideBySideCaption, "advanced.stageLayoutSideBySideCaption")                                 \
    X(stageLayoutSeparateTouchCaption, "advanced.stageLayoutSeparateTouchCaption")                           \
    X(stageLayoutSideBySideTouchCaption, "advanced.stageLayoutSideBySideTouchCaption")                       \
    X(stageLayoutTakesEffect, "advanced.stageLayoutTakesEffect")
// Makes the `AdvancedWordingKey` type from the list. It stands outside the `AdvancedWording`
// namespace, which is why the alias `Key` is declared further down. The list's name is handed over
// for the macro to apply, so the `#undef` may only come after this line.
OV_TEXT_KEYS(AdvancedWordingKey, OV_ADVANCED_WORDING_KEYS)
#undef OV_ADVANCED_WORDING_KEYS

namespace AdvancedWording {

namespace {
using Key = AdvancedWordingKey;
// The catalogue is asked for on each call and no reference to it is kept in this code.
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
// For texts whose keys belong to other groups, such as "common.automatic" or "link.network". These
// are plain strings, so the compiler can't notice a misspelt one as it would a wrong enumerator.
std::string literal(std::string_view key) { return catalog().string(key); }

// Names a codec that is actually running, as opposed to `encoderName`, which names a choice. Both
// use the same two keys, so H.264 and HEVC read alike in either place. Any codec other than `h264`
// is named as HEVC, so a third codec would need its own branch here.
std::string codecName(CompressedCodec codec) { return text(codec == CompressedCodec::h264 ? Key::h264 : Key::hevc); }

// In this code the two bounds only feed the wording of the hint. Whatever accepts or rejects a
// typed port has to use the same range, or the hint would tell the person something untrue.
constexpr std::uint16_t lowestPort = 1024;
// The largest value 16 bits can hold, and so the highest port number there is.
constexpr std::uint16_t highestPort = 65535;
} // namespace

std::string header() { return text(Key::header); }
std::string resetToDefaultsTitle() { return text(Key::resetToDefaults); }
std::string awaitingDisplay() { return text(Key::awaitingDisplay); }
std::string automaticTitle() { return literal("common.automatic"); }
// The empty port field shows the same word as the automatic choice in the pickers, because both
// read "common.automatic".
std::string portPlaceholder() { return literal("common.automatic"); }
std::string encodingGroupTitle() { return text(Key::encoding); }
std::string encoderTitle() { return text(Key::encoder); }
std::string encoderCaption() { return text(Key::encoderCaption); }
std::string encoderInfoLabel() { return text(Key::encoderInfo); }
std::string colourTitle() { return text(Key::colour); }
std::string frameRateCapTitle() { return text(Key::frameRateCap); }
std::string compressedLevelsOnlyCaption() { return text(Key::compressedLevelsOnly); }
std::string bitRateLimitTitle() { return text(Key::bitRateLimit); }
std::string transportGroupTitle() { return text(Key::transport); }
std::string preferredConnectionTitle() { return text(Key::preferredConnection); }
std::string portTitle() { return text(Key::port); }
std::string portCaption() { return text(Key::portCaption); }
// The bounds are turned into digits before they reach the catalogue, so they read "1024" and
// "65535" without a thousands separator. The lowest port is passed first.
std::string portRangeHint() {
    return catalog().format(Key::portInvalid, fmt::format("{}", lowestPort), fmt::format("{}", highestPort));
}
std::string lowLatencyTitle() { return text(Key::lowLatency); }
std::string lowLatencyCaption() { return text(Key::lowLatencyCaption); }
std::string keepsMotionSmoothTitle() { return text(Key::keepsMotionSmooth); }
std::string keepsMotionSmoothCaption() { return text(Key::keepsMotionSmoothCaption); }
std::string displayGroupTitle() { return text(Key::displayGroup); }
std::string rememberArrangementTitle() { return text(Key::rememberArrangement); }
std::string forgetArrangementTitle() { return text(Key::forgetArrangement); }
std::string arrangementCaption() { return text(Key::arrangementCaption); }
std::string stageLayoutGroupTitle() { return text(Key::stageLayout); }
std::string stageLayoutTakesEffect() { return text(Key::stageLayoutTakesEffect); }
std::string encryptionGroupTitle() { return text(Key::encryption); }
std::string encryptConnectionsTitle() { return text(Key::encryptConnections); }
std::string encryptConnectionsInfoLabel() { return text(Key::encryptConnectionsInfo); }
std::string encryptConnectionsComputerExplanation() { return text(Key::encryptConnectionsComputerInfo); }
std::string forgetTrustedDisplaysTitle() { return text(Key::forgetTrustedDisplays); }
std::string forgetTrustedDisplaysConfirmationTitle() { return text(Key::forgetTrustedDisplaysTitle); }
std::string forgetTrustedDisplaysConfirmationMessage() { return text(Key::forgetTrustedDisplaysMessage); }
std::string diagnosticsGroupTitle() { return text(Key::diagnostics); }
std::string statisticsOverlayTitle() { return text(Key::statisticsOverlay); }
std::string menuStatisticsTitle() { return text(Key::menuStatistics); }
std::string logLevelTitle() { return text(Key::logLevel); }
std::string exportDiagnosticsTitle() { return text(Key::exportDiagnostics); }
std::string exportMessage() { return text(Key::exportMessage); }
std::string exportPrompt() { return text(Key::exportPrompt); }
std::string exportWindowTitle() { return text(Key::exportWindow); }
// The file comes before the folder in the arguments, and both are plain string views, so swapped
// arguments would compile and give a wrong sentence. The reason for the failure is not part of
// this text; the four functions that follow it each give one.
std::string exportFailedMessage(std::string_view file, std::string_view folder) {
    return catalog().format(Key::exportFailed, std::string(file), std::string(folder));
}
std::string exportFailedNotPermitted() { return text(Key::exportFailedNotPermitted); }
std::string exportFailedDiskFull() { return text(Key::exportFailedDiskFull); }
std::string exportFailedReadOnlyDisk() { return text(Key::exportFailedReadOnlyDisk); }
std::string exportFailedOther() { return text(Key::exportFailedOther); }
std::string showLogsTitle() { return text(Key::showLogs); }
std::string logsNotShownMessage() { return text(Key::logsNotShown); }
// The folder is put into the sentence as it was given; nothing here shortens or checks it.
std::string logsFolderDetail(std::string_view folder) { return catalog().format(Key::logsFolder, std::string(folder)); }
std::string resetAllTitle() { return text(Key::resetAll); }
std::string resetAllConfirmationTitle() { return text(Key::resetAllTitle); }
std::string resetAllConfirmationMessage() { return text(Key::resetAllMessage); }
std::string diagnosticsCaption() { return text(Key::diagnosticsCaption); }

// The names of the choices as a person picks them. `encoderRestriction` and `colourCaption` call
// this too, so a change of wording here also shows inside their sentences.
std::string encoderName(EncoderPreference preference) {
    switch (preference) {
    case EncoderPreference::automatic: return literal("common.automatic");
    case EncoderPreference::lossless: return text(Key::lossless);
    case EncoderPreference::hevc: return text(Key::hevc);
    case EncoderPreference::h264: return text(Key::h264);
    case EncoderPreference::bc7: return text(Key::bc7);
    }
    // Reached only by a value outside the enumerators, for example one cast from a stored number.
    // It then reads as automatic. The switch has no `default`, which lets a compiler warn when a
    // new enumerator has no case.
    return literal("common.automatic");
}

// Follows the same cases as `encoderName`, and falls back to the automatic explanation just as
// that one falls back to the automatic name, so name and explanation stay a matching pair for an
// unknown value.
std::string encoderExplanation(EncoderPreference preference) {
    switch (preference) {
    case EncoderPreference::automatic: return text(Key::encoderInfoAutomatic);
    case EncoderPreference::lossless: return text(Key::encoderInfoLossless);
    case EncoderPreference::hevc: return text(Key::encoderInfoHEVC);
    case EncoderPreference::h264: return text(Key::encoderInfoH264);
    case EncoderPreference::bc7: return text(Key::encoderInfoBC7);
    }
    return text(Key::encoderInfoAutomatic);
}

// Builds one sentence for why the chosen encoder can't be used and, when `runningInstead` is
// given, a second one naming the codec used in its place. For example, `computerLacksHardwareHEVC`
// with `h264` running gives the `encoderComputerLacksHEVC` text, a space, then `encoderUsing`
// filled in with the H.264 name. `chosen` matters only for `failedInSession`; `displayName` is
// used only where the sentence is about the display.
std::string encoderRestriction(const EncoderRestriction& restriction, EncoderPreference chosen,
                               const std::string& displayName, std::optional<CompressedCodec> runningInstead) {
    using Kind = EncoderRestriction::Kind;
    std::string reason;
    switch (restriction.kind) {
    case Kind::lossless:
        // `losslessReason` is read only for this kind; the other kinds say everything by
        // themselves. The inner switch has no `default`, so a reason not listed leaves `reason`
        // empty.
        switch (restriction.losslessReason) {
        case QualityRestriction::linkTooSlowForLossless: reason = text(Key::encoderLosslessLinkTooSlow); break;
        // A raw failure during this session and one remembered for the display share a text, since
        // the sentence names neither the session nor the display.
        case QualityRestriction::rawFailedInSession:
        case QualityRestriction::rawFailedWithDisplay: reason = text(Key::encoderLosslessFailed); break;
        case QualityRestriction::displayCannotDecode:
            reason = catalog().format(Key::encoderLosslessDisplayCannotShow, displayName);
            break;
        }
        // The breaks inside the inner switch leave only that switch. This one ends the outer case;
        // without it the lossless reason would be overwritten by the next case's text.
        break;
    case Kind::displayCannotDecodeVideo: reason = catalog().format(Key::encoderDisplayCannotDecodeVideo, displayName); break;
    case Kind::displayLacksHardwareHEVC: reason = catalog().format(Key::encoderDisplayLacksHEVC, displayName); break;
    case Kind::computerLacksHardwareHEVC: reason = text(Key::encoderComputerLacksHEVC); break;
    // The one reason that names the encoder the person chose. It is not tied to a codec, so the
    // name has to come from the choice rather than from `runningInstead`.
    case Kind::failedInSession: reason = catalog().format(Key::encoderFailedInSession, encoderName(chosen)); break;
    case Kind::bc7NotOffered: reason = catalog().format(Key::encoderBC7NotOffered, displayName); break;
    case Kind::bc7ComputerTooSlow: reason = text(Key::encoderBC7ComputerTooSlow); break;
    }
    // Without a replacement codec the reason stands alone, with no trailing space.
    if (!runningInstead) {
        return reason;
    }
    // The optional was found to hold a value just above, which is what makes the dereference
    // valid.
    return reason + " " + catalog().format(Key::encoderUsing, codecName(*runningInstead));
}

// Explains why BC7 is not in use and which video codec is used, or gives nothing when the
// outcome's reason is not one of these four. A caller has to treat the empty result as "no
// caption" rather than as an error.
std::optional<std::string> bc7Caption(const EncoderOutcome& outcome, const std::string& displayName) {
    // Worked out once before the switch because each of the four sentences names it. The lookup is
    // also made when the result turns out to be empty.
    const std::string codec = codecName(outcome.videoCodec);
    switch (outcome.reason) {
    // The only sentence of the four that takes two values: the display's name first, then the
    // codec.
    case TileLayerReason::notOffered: return catalog().format(Key::bc7NotOffered, displayName, codec);
    case TileLayerReason::linkTooSlow: return catalog().format(Key::bc7LinkTooSlow, codec);
    case TileLayerReason::computerTooSlow: return catalog().format(Key::bc7ComputerTooSlow, codec);
    case TileLayerReason::fullNotCarried: return catalog().format(Key::bc7FullNotCarried, codec);
    // Unlike the switches over names, this one has a `default`, so a reason added to
    // `TileLayerReason` gives no caption and no compiler warning. A new reason that should be
    // explained must be added by hand.
    default: return std::nullopt;
    }
}

std::string thunderboltNotForTouch(const std::string& displayName) {
    return catalog().format(Key::thunderboltNotForTouch, displayName);
}

// Only `full` gets the full name; any other mode reads as standard.
std::string colourName(ColourMode mode) {
    return text(mode == ColourMode::full ? Key::colourFull : Key::colourStandard);
}

// Explains when full colour applies, or why it doesn't. Both the kind and, for `unavailable`, the
// reason are needed to pick the text. `encoder` is used only when a manually chosen codec is the
// reason, and `displayName` only when the display is given as the cause.
std::string colourCaption(const std::optional<FullColourAvailability>& availability, EncoderPreference encoder,
                          const std::string& displayName) {
    using Kind = FullColourAvailability::Kind;
    // With no availability known yet, the caption is the same as for `everyLevel`, so no limit is
    // claimed before there is one to report.
    if (!availability) {
        return text(Key::colourEveryLevel);
    }
    switch (availability->kind) {
    case Kind::everyLevel: return text(Key::colourEveryLevel);
    case Kind::highestOnly: return text(Key::colourCaption);
    case Kind::belowHighest: return text(Key::colourWhenStill);
    case Kind::pausedBesideHighest: return text(Key::colourPausedBesideHighest);
    case Kind::unavailable:
        // Each branch of this inner switch returns, the `default` included, so control can't run
        // on past the outer case and no break is needed.
        switch (availability->reason) {
        case TileLayerReason::linkTooSlow: return text(Key::colourLinkTooSlow);
        case TileLayerReason::computerTooSlow: return text(Key::colourMacCannot);
        case TileLayerReason::manualCodec: return catalog().format(Key::colourManualCodec, encoderName(encoder));
        // Reasons without a text of their own are put down to the display. A new `TileLayerReason`
        // would land here too, so it needs its own case if the display is not the cause.
        default: return catalog().format(Key::colourDisplayCannot, displayName);
        }
    }
    return text(Key::colourEveryLevel);
}

// Computes the rate from the enumerator's position instead of listing names: 30 frames per second
// plus 15 for each step. Value 0 gives 30, 1 gives 45 and 2 gives 60. The enumerators' numeric
// values must keep to these steps, so reordering them or inserting one in between changes the rate
// shown.
std::string frameRateCapName(FrameRateCap cap, std::string_view locale) {
    return ValueFormat::frameRate(FrameRate(30 + 15 * static_cast<std::int64_t>(cap)), locale);
}

// Number and unit are left to `ValueFormat`, which gets the caller's locale; the same goes for the
// frame rate above.
std::string bitRateLimitValue(BitRate rate, std::string_view locale) { return ValueFormat::megabitRate(rate, locale); }

// The three physical links take their names from `LinkWording`, so this picker says the same as
// other places that name a link through it. Automatic and network are choices with no `LinkKind`
// used here, and are read from the catalogue directly.
std::string preferredConnectionName(PreferredLinkClass link) {
    switch (link) {
    case PreferredLinkClass::automatic: return literal("common.automatic");
    case PreferredLinkClass::thunderbolt: return LinkWording::name(LinkKind::thunderbolt);
    case PreferredLinkClass::ethernet: return LinkWording::name(LinkKind::ethernet);
    case PreferredLinkClass::wifi: return LinkWording::name(LinkKind::wifi);
    case PreferredLinkClass::network: return literal("link.network");
    }
    return literal("common.automatic");
}

// Ports are formatted as plain digits here and in `portInUse`, so 50000 reads "50000" and can be
// typed back as shown.
std::string portTaken(std::uint16_t port) { return catalog().format(Key::portTaken, fmt::format("{}", port)); }
// An empty optional means no port is in use and selects a sentence of its own, so no placeholder
// number such as 0 is ever needed to say so.
std::string portInUse(std::optional<std::uint16_t> port) {
    if (!port) {
        return text(Key::portNotInUse);
    }
    return catalog().format(Key::portInUse, fmt::format("{}", *port));
}

std::string versionLabel(const std::string& macName) { return catalog().format(Key::versionOn, macName); }

// The standard level borrows the shared "common.standard" text, while the other two have texts on
// this page. A value outside the enumerators also reads as standard.
std::string logLevelName(LogVerbosity verbosity) {
    switch (verbosity) {
    case LogVerbosity::standard: return literal("common.standard");
    case LogVerbosity::detailed: return text(Key::logDetailed);
    case LogVerbosity::debug: return text(Key::logDebug);
    }
    return literal("common.standard");
}

// Any layout other than `sideBySide` counts as separate, here and in `stageLayoutCaption`, so name
// and caption always describe the same layout.
std::string stageLayoutName(StageLayout layout) {
    return text(layout == StageLayout::sideBySide ? Key::stageLayoutSideBySide : Key::stageLayoutSeparate);
}

// Two layouts, each with or without touch, give four texts. For example, `sideBySide` with `touch`
// set picks `stageLayoutSideBySideTouchCaption`.
std::string stageLayoutCaption(StageLayout layout, bool touch) {
    if (layout == StageLayout::sideBySide) {
        return text(touch ? Key::stageLayoutSideBySideTouchCaption : Key::stageLayoutSideBySideCaption);
    }
    return text(touch ? Key::stageLayoutSeparateTouchCaption : Key::stageLayoutSeparateCaption);
}

// Adds the note on when a change takes effect to the layout's caption. The note is the same for
// each layout and for touch, which is why it is a separate text and not repeated in the four
// captions.
std::string stageLayoutFooter(StageLayout layout, bool touch) {
    return stageLayoutCaption(layout, touch) + " " + stageLayoutTakesEffect();
}

// The same switch needs a different caption at each end of a connection: one for the computer and,
// with false, one for the display.
std::string encryptConnectionsCaption(bool forComputer) {
    return text(forComputer ? Key::encryptConnectionsComputerCaption : Key::encryptConnectionsDisplayCaption);
}

// Asks for the keys of this page's own list. Those read through `literal`, such as
// "common.automatic" and "common.standard", are not in that list, so a check built on this result
// doesn't cover them.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace AdvancedWording

} // namespace ov
