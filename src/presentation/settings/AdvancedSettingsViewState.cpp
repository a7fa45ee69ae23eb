/*
 * Turns one settings snapshot, together with the port problem, confirmations and busy set handed
 * in, into the finished state the Advanced tab draws. The constructor fills the global groups in
 * its initializer list, then builds the display picker and looks up the display it selected. The
 * stream, link and virtual display groups are filled only when that lookup succeeds, with the
 * encoder choices built first and moved into the stream group. The peer versions come last and do
 * not depend on the selected display.
 */
#include "presentation/settings/AdvancedSettingsViewState.h"

#include "core/peer/PeerNameCleaning.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/AboutWording.h"
#include "text/AdvancedWording.h"
#include "text/CommonWording.h"
#include "text/DisplayFilesWording.h"

#include <algorithm>
#include <cmath>

namespace ov::presentation {

namespace {

// Both loops of the encoder choices walk this list, so its order is the order of the options and
// of the note lines, and an encoder left out would be neither offered nor explained.
constexpr EncoderPreference advancedEncoderCases[] = {EncoderPreference::automatic, EncoderPreference::lossless,
                                                      EncoderPreference::hevc, EncoderPreference::h264,
                                                      EncoderPreference::bc7};
constexpr PreferredLinkClass advancedLinkCases[] = {PreferredLinkClass::automatic, PreferredLinkClass::thunderbolt,
                                                    PreferredLinkClass::ethernet, PreferredLinkClass::wifi,
                                                    PreferredLinkClass::network};

} // namespace

// An intent that is not listed counts as global. The default label also keeps compilers from
// warning about a forgotten enumerator, so a new per-display control has to be added here by hand.
bool isPerDisplay(AdvancedSettingsIntent intent) noexcept {
    switch (intent) {
    case AdvancedSettingsIntent::encoder:
    case AdvancedSettingsIntent::colour:
    case AdvancedSettingsIntent::frameRateCap:
    case AdvancedSettingsIntent::bitRateLimit:
    case AdvancedSettingsIntent::lowLatencyMode:
    case AdvancedSettingsIntent::keepsMotionSmooth:
    case AdvancedSettingsIntent::preferredLink:
    case AdvancedSettingsIntent::remembersArrangement:
    case AdvancedSettingsIntent::forgetArrangement:
    case AdvancedSettingsIntent::resetToDefaults:
        return true;
    default:
        return false;
    }
}

// Restricted encoders stay in the options with a false flag instead of being removed, and the note
// collects the reasons in list order.
AdvancedEncoderChoices::AdvancedEncoderChoices(const AdvancedDisplaySettings& display) {
    const auto& restrictions = display.stream.encoderRestrictions;
    const auto current = display.stream.encoder;
    const auto& name = display.display.name;
    for (const auto encoder : advancedEncoderCases) {
        options.push_back({encoder, AdvancedWording::encoderName(encoder), !restrictions.contains(encoder)});
    }
    // Worked out once up front because two places below may use it; it stays empty when the
    // display has no caption to give.
    std::optional<std::string> bc7Text;
    if (const auto outcome = display.bc7Caption()) {
        bc7Text = AdvancedWording::bc7Caption(*outcome, name);
    }
    std::vector<std::string> lines;
    for (const auto encoder : advancedEncoderCases) {
        const auto restriction = restrictions.find(encoder);
        if (restriction == restrictions.end()) {
            continue;
        }
        // For a chosen and restricted bc7 the display's own caption replaces the general
        // restriction text; without a caption the general text is used after all.
        if (encoder == EncoderPreference::bc7 && current == EncoderPreference::bc7 && bc7Text) {
            lines.push_back(*bc7Text);
            continue;
        }
        // The outcome is tied to the current choice, so a restricted encoder that is not the
        // current one gets no codec named as running in its place.
        std::optional<CompressedCodec> runningInstead;
        if (encoder == current && display.encoderOutcome) {
            runningInstead = display.encoderOutcome->videoCodec;
        }
        lines.push_back(AdvancedWording::encoderRestriction(restriction->second, encoder, name, runningInstead));
    }
    // The loop passes over unrestricted encoders, so the caption of a chosen, unrestricted bc7 is
    // added here. The two conditions exclude each other, so the caption is added by one of them at
    // most.
    if (current == EncoderPreference::bc7 && !restrictions.contains(EncoderPreference::bc7) && bc7Text) {
        lines.push_back(*bc7Text);
    }
    // Several encoders can yield the same text. The first occurrence keeps its place: lines A, B,
    // A become the note "A", newline, "B" with a line count of 2.
    std::vector<std::string> unique;
    for (auto& line : lines) {
        if (std::find(unique.begin(), unique.end(), line) == unique.end()) {
            unique.push_back(std::move(line));
        }
    }
    // With no lines the note stays absent, not an empty string, and the count stays 0.
    if (!unique.empty()) {
        std::string joined;
        for (const auto& line : unique) {
            if (!joined.empty()) {
                joined += '\n';
            }
            joined += line;
        }
        note = std::move(joined);
        noteLineCount = static_cast<int>(unique.size());
    }
}

// The bounds come from BitRateLimit on the first call and replace the defaults written in Range,
// so slider and limit cannot drift apart.
const BitRateSlider::Range& BitRateSlider::range() {
    static const Range range{BitRateLimit::allowedMinimum.megabitsPerSecond(),
                             BitRateLimit::allowedMaximum.megabitsPerSecond()};
    return range;
}

// NaN is replaced first because std::clamp would hand it back unchanged. Clamping follows
// rounding, since rounding can leave the range: 2 rounds to 0 and is raised to the lower bound 5.
// Within the range 12.5 gives 2.5 steps, rounded to 3, so 15, while 12.4 gives 10. Infinities end
// at a bound.
BitRate BitRateSlider::rate(double megabits) noexcept {
    const auto& bounds = range();
    double stepped = std::isnan(megabits) ? bounds.lower : std::round(megabits / 5) * 5;
    stepped = std::clamp(stepped, bounds.lower, bounds.upper);
    return BitRate::megabitsPerSecond(stepped);
}

// The automatic case has to be ruled out before fixedPort() is dereferenced.
std::string AdvancedSettingsViewState::fieldText(const std::optional<ListeningPortChoice>& choice) {
    if (!choice || choice->isAutomatic()) {
        return {};
    }
    return std::to_string(choice->fixedPort()->number());
}

// The taken port is mentioned only while no port is in use; once the list has entries, takenPort
// is ignored and each entry gets its text in the given order.
std::vector<std::string> AdvancedSettingsViewState::portsInUse(const std::vector<ListeningPort>& ports,
                                                               std::optional<ListeningPort> takenPort) {
    if (ports.empty() && takenPort) {
        return {AdvancedWording::portTaken(static_cast<std::uint16_t>(takenPort->number()))};
    }
    if (ports.empty()) {
        return {AdvancedWording::portInUse(std::nullopt)};
    }
    std::vector<std::string> texts;
    for (const auto& port : ports) {
        texts.push_back(AdvancedWording::portInUse(static_cast<std::uint16_t>(port.number())));
    }
    return texts;
}

AdvancedSettingsViewState::Stream AdvancedSettingsViewState::streamOf(const AdvancedStreamSettings& stream,
                                                                      AdvancedEncoderChoices encoderChoices,
                                                                      const std::string& displayName) {
    Stream shown;
    shown.encoder = stream.encoder;
    shown.encoderChoices = std::move(encoderChoices);
    shown.colour = stream.colour;
    shown.isColourEnabled = stream.isColourAvailable();
    shown.colourCaption = AdvancedWording::colourCaption(stream.fullColour, stream.encoder, displayName);
    shown.frameRateCap = stream.frameRateCap;
    shown.isFrameRateCapEnabled = stream.isFrameRateCapAvailable;
    shown.isBitRateAutomatic = stream.bitRateLimit.isAutomatic();
    // An automatic limit has no value, so the suggested one gives the slider a position. A stored
    // limit is not rounded to the slider's step: 12 shows as 12, though BitRateSlider::rate(12)
    // would give 10.
    shown.bitRateMegabits = stream.bitRateLimit.limit().value_or(BitRateLimit::suggestedLimit).megabitsPerSecond();
    shown.isBitRateLimitEnabled = stream.isBitRateLimitAvailable;
    shown.lowLatencyMode = stream.lowLatencyMode;
    shown.isLowLatencyModeEnabled = stream.isLowLatencyModeAvailable;
    shown.keepsMotionSmooth = stream.keepsMotionSmooth;
    return shown;
}

// In the initializer list and the body, busy and portProblem mean the parameters, which have been
// moved from by the time the body runs, so the body must not read them.
AdvancedSettingsViewState::AdvancedSettingsViewState(const AdvancedSettingsSnapshot& snapshot,
                                                     const std::optional<InstallationID>& preferredDisplay,
                                                     std::optional<std::string> portProblem, bool confirmingResetAll,
                                                     bool confirmingForgetTrusted,
                                                     std::set<AdvancedSettingsIntent> busy)
    : port{snapshot.port.listeningPort, portsInUse(snapshot.port.portsInUse, snapshot.port.takenPort), std::move(portProblem)},
      encryption{snapshot.encryptsConnections, snapshot.displays.has_value()}, stageLayout(snapshot.stageLayout),
      showsStatisticsOverlay(snapshot.diagnostics.showsStatisticsOverlay),
      showsMenuStatistics(snapshot.diagnostics.showsMenuStatistics), logVerbosity(snapshot.diagnostics.logVerbosity),
      isConfirmingResetAll(confirmingResetAll), isConfirmingForgetTrusted(confirmingForgetTrusted),
      busy(std::move(busy)) {
    // Points into the snapshot's display list, so it is valid only during construction and must
    // not be stored.
    const AdvancedDisplaySettings* selected = nullptr;
    // Without a list the picker stays absent and awaitsDisplay() is false; an empty list still
    // makes a picker.
    if (snapshot.displays) {
        std::vector<RememberedPeer> displays;
        std::vector<InstallationID> connected;
        for (const auto& display : *snapshot.displays) {
            displays.push_back(display.display);
            if (display.isConnected) {
                connected.push_back(display.id());
            }
        }
        // From here on the picker's selection decides which display is shown; preferredDisplay is
        // only an input to it.
        picker = DisplayPickerState(displays, connected, preferredDisplay);
        if (picker->selection) {
            for (const auto& display : *snapshot.displays) {
                if (display.id() == *picker->selection) {
                    selected = &display;
                    break;
                }
            }
        }
    }
    if (selected) {
        const auto& name = selected->display.name;
        stream = streamOf(selected->stream, AdvancedEncoderChoices(*selected), name);
        PreferredLink link;
        link.selection = selected->preferredLink;
        const bool isComputer = selected->device == DeviceKind::computer;
        // Thunderbolt stays listed for a device that is not a computer, but with a false flag, and
        // the note below explains why. The stored selection is shown as it is, even if it is that
        // option.
        for (const auto option : advancedLinkCases) {
            link.options.push_back({option, AdvancedWording::preferredConnectionName(option),
                                    option != PreferredLinkClass::thunderbolt || isComputer});
        }
        if (!isComputer) {
            link.note = AdvancedWording::thunderboltNotForTouch(name);
        }
        preferredLink = std::move(link);
        virtualDisplay = VirtualDisplayOptions{selected->remembersArrangement, selected->hasRememberedArrangement};
    }
    for (const auto& peer : snapshot.connectedPeers) {
        const std::string name = CommonWording::computerName(peer.name);
        // Comparing installation IDs keeps a peer from matching itself. Both names pass through
        // computerName() first, so the texts compared are made the same way.
        const bool sharesItsName = std::ranges::any_of(snapshot.connectedPeers, [&](const PeerDescription& other) {
            return other.installationID != peer.installationID &&
                   PeerNameCleaning::looksAlike(name, CommonWording::computerName(other.name));
        });
        const auto key = snapshot.connectedKeys.find(peer.installationID);
        std::string caption;
        // A shared name whose key is not in the snapshot keeps an empty caption, as there is no
        // fingerprint to show.
        if (sharesItsName && key != snapshot.connectedKeys.end()) {
            caption = DisplayFilesWording::allowedComputerCaption(FilesApprovalPrompt::fingerprint(key->second.bytes));
        }
        peerVersions.push_back({AdvancedWording::versionLabel(PeerNameCleaning::shown(name)),
                                AboutWording::version(peer.appVersion), std::move(caption)});
    }
}

} // namespace ov::presentation
