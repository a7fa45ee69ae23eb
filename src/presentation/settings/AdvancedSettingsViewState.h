#pragma once

#include "application/settings/AdvancedSettingsSnapshot.h"
#include "presentation/settings/DisplayPickerState.h"
#include "presentation/settings/SettingsChoice.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::presentation {

/// The controls of the Advanced tab, for busy flags. The per-display ones (`encoder` to
/// `preferredLink`, `remembersArrangement`, `forgetArrangement`, `resetToDefaults`) run for one
/// display each; the rest are global.
enum class AdvancedSettingsIntent {
    encoder,
    colour,
    frameRateCap,
    bitRateLimit,
    lowLatencyMode,
    keepsMotionSmooth,
    preferredLink,
    listeningPort,
    encryption,
    stageLayout,
    forgetTrustedDisplays,
    remembersArrangement,
    forgetArrangement,
    statisticsOverlay,
    menuStatistics,
    logVerbosity,
    resetToDefaults,
    resetAll,
    export_,
    revealLogs,
};

inline constexpr std::array<AdvancedSettingsIntent, 20> allAdvancedSettingsIntents{
    AdvancedSettingsIntent::encoder,
    AdvancedSettingsIntent::colour,
    AdvancedSettingsIntent::frameRateCap,
    AdvancedSettingsIntent::bitRateLimit,
    AdvancedSettingsIntent::lowLatencyMode,
    AdvancedSettingsIntent::keepsMotionSmooth,
    AdvancedSettingsIntent::preferredLink,
    AdvancedSettingsIntent::listeningPort,
    AdvancedSettingsIntent::encryption,
    AdvancedSettingsIntent::stageLayout,
    AdvancedSettingsIntent::forgetTrustedDisplays,
    AdvancedSettingsIntent::remembersArrangement,
    AdvancedSettingsIntent::forgetArrangement,
    AdvancedSettingsIntent::statisticsOverlay,
    AdvancedSettingsIntent::menuStatistics,
    AdvancedSettingsIntent::logVerbosity,
    AdvancedSettingsIntent::resetToDefaults,
    AdvancedSettingsIntent::resetAll,
    AdvancedSettingsIntent::export_,
    AdvancedSettingsIntent::revealLogs,
};

/// Whether the control runs for one display.
bool isPerDisplay(AdvancedSettingsIntent intent) noexcept;

/// The entries of the encoder picker, with the lines that explain why some cannot be chosen (or why
/// block compression is held back), repeated lines dropped.
struct AdvancedEncoderChoices {
    std::vector<SettingsChoice<EncoderPreference>> options;
    std::optional<std::string> note;
    int noteLineCount = 0;

    explicit AdvancedEncoderChoices(const AdvancedDisplaySettings& display);
    AdvancedEncoderChoices() = default;

    friend bool operator==(const AdvancedEncoderChoices&, const AdvancedEncoderChoices&) = default;
};

/// The bit-rate limit slider: 5 to 500 Mbit/s in steps of 5.
namespace BitRateSlider {
struct Range {
    double lower = 5.0;
    double upper = 500.0;
    friend bool operator==(const Range&, const Range&) = default;
};
/// The allowed range of a bit-rate limit, in megabits per second.
const Range& range();
/// The slider position rounded to its step (halves away from zero), clamped into the range.
BitRate rate(double megabits) noexcept;
} // namespace BitRateSlider

/// Everything the Advanced tab draws: the groups of the display the picker selects (computer role),
/// the global groups, the two confirmations and the busy controls. Rebuilt from scratch on every
/// refresh; every text is finished here. Pure.
struct AdvancedSettingsViewState {
    struct Stream {
        EncoderPreference encoder = EncoderPreference::automatic;
        AdvancedEncoderChoices encoderChoices;
        ColourMode colour = ColourMode::standard;
        bool isColourEnabled = true;
        std::string colourCaption;
        FrameRateCap frameRateCap = FrameRateCap::sixty;
        bool isFrameRateCapEnabled = true;
        bool isBitRateAutomatic = true;
        /// The slider position: the limit in Mbit/s unrounded, or the suggested 200 while automatic.
        double bitRateMegabits = 200.0;
        bool isBitRateLimitEnabled = true;
        bool lowLatencyMode = true;
        bool isLowLatencyModeEnabled = true;
        bool keepsMotionSmooth = false;
        friend bool operator==(const Stream&, const Stream&) = default;
    };
    struct PreferredLink {
        PreferredLinkClass selection = PreferredLinkClass::automatic;
        std::vector<SettingsChoice<PreferredLinkClass>> options;
        std::optional<std::string> note;
        friend bool operator==(const PreferredLink&, const PreferredLink&) = default;
    };
    struct VirtualDisplayOptions {
        bool remembersArrangement = true;
        bool canForgetArrangement = false;
        friend bool operator==(const VirtualDisplayOptions&, const VirtualDisplayOptions&) = default;
    };
    struct Port {
        /// Absent in the computer role.
        std::optional<ListeningPortChoice> fixedPort;
        std::vector<std::string> inUse;
        /// Shown after a rejected entry.
        std::optional<std::string> problem;
        friend bool operator==(const Port&, const Port&) = default;
    };
    struct Encryption {
        bool isOn = false;
        /// The snapshot lists displays: the computer role, which may forget its trusted displays.
        bool isComputer = false;
        friend bool operator==(const Encryption&, const Encryption&) = default;
    };
    struct PeerVersion {
        std::string label;
        std::string value;
        /// What tells computers whose names look alike apart: the fingerprint of the key each
        /// named, as the Permissions rows show it; empty for a name no other shares.
        std::string caption;
        friend bool operator==(const PeerVersion&, const PeerVersion&) = default;
    };

    std::optional<DisplayPickerState> picker;
    std::optional<Stream> stream;
    std::optional<PreferredLink> preferredLink;
    std::optional<VirtualDisplayOptions> virtualDisplay;
    Port port;
    Encryption encryption;
    std::optional<StageLayout> stageLayout;
    bool showsStatisticsOverlay = false;
    std::optional<bool> showsMenuStatistics;
    LogVerbosity logVerbosity = LogVerbosity::standard;
    std::vector<PeerVersion> peerVersions;
    bool isConfirmingResetAll = false;
    bool isConfirmingForgetTrusted = false;
    std::set<AdvancedSettingsIntent> busy;

    AdvancedSettingsViewState(const AdvancedSettingsSnapshot& snapshot,
                              const std::optional<InstallationID>& preferredDisplay,
                              std::optional<std::string> portProblem, bool isConfirmingResetAll,
                              bool isConfirmingForgetTrusted, std::set<AdvancedSettingsIntent> busy);

    /// A display list exists but is empty.
    bool awaitsDisplay() const noexcept { return picker && !picker->selection; }
    bool canResetToDefaults() const noexcept { return !awaitsDisplay(); }
    bool isBusy(AdvancedSettingsIntent intent) const { return busy.contains(intent); }

    /// The port field's text: empty for automatic or no choice, else the number in plain digits.
    static std::string fieldText(const std::optional<ListeningPortChoice>& choice);
    /// One text per port in use, or one text saying none is.
    static std::vector<std::string> portsInUse(const std::vector<ListeningPort>& ports,
                                               std::optional<ListeningPort> takenPort = std::nullopt);
    static Stream streamOf(const AdvancedStreamSettings& stream, AdvancedEncoderChoices encoderChoices,
                           const std::string& displayName);

    friend bool operator==(const AdvancedSettingsViewState&, const AdvancedSettingsViewState&) = default;
};

} // namespace ov::presentation
