#pragma once

#include "application/services/SectionValues.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/display/DisplayPanel.h"
#include "core/format/EncoderOutcome.h"
#include "core/format/FullColourAvailability.h"
#include "core/link/LinkKind.h"
#include "core/link/SpeedTest.h"
#include "core/peer/RememberedPeer.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityRecommendation.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/SettingValueTypes.h"

#include <map>
#include <optional>
#include <vector>

namespace ov {

/// One display as the settings see it: its identity, link and panel, its quality facts and the
/// encoder its running stream ended up with. Made by a known-displays source; replaced whole.
struct KnownDisplay {
    RememberedPeer display;
    DeviceKind device = DeviceKind::computer;
    std::optional<LinkKind> link;
    std::optional<DisplayPanel> panel;
    std::optional<QualityRecommendation> recommendation;
    std::map<QualityLevel, QualityRestriction> restrictions;
    std::map<QualityLevel, QualityNote> notes;
    std::optional<QualitySuggestion> suggestion;
    SpeedTestState speedTest = SpeedTestState::notTested();
    bool canRunSpeedTest = false;
    /// The level of the running stream; none while not connected.
    std::optional<QualityLevel> runningLevel;
    /// Kept only while a stream runs.
    std::optional<EncoderOutcome> encoderOutcome;
    std::map<EncoderPreference, EncoderRestriction> encoderRestrictions;
    std::optional<QualityLevel> encoderLimit;
    std::optional<FullColourAvailability> fullColour;

    /// A display whose stream is not running has no encoder outcome, whatever it was given.
    KnownDisplay withInvariants() && {
        if (!runningLevel) {
            encoderOutcome.reset();
        }
        return std::move(*this);
    }

    bool isConnected() const noexcept { return runningLevel.has_value(); }

    /// `choosing` with this display's recommendation, restrictions, notes and encoder limit.
    QualitySelection qualitySelection(QualityChoice choosing) const {
        return QualitySelection{choosing, recommendation, restrictions, notes, encoderLimit};
    }

    /// The option with the panel's scale previews; no previews without panel facts.
    ScaleSelection scaleSelection(ScaleOption choosing) const {
        return ScaleSelection{choosing, panel ? CanvasSizing::previews(*panel, HiDPIRefusals{}) : std::vector<ScaleOptionPreview>{}};
    }

    friend bool operator==(const KnownDisplay&, const KnownDisplay&) = default;
};

/// Where the settings learn which displays are known; the computer role has one, the display
/// program none.
class KnownDisplaysSource {
public:
    virtual ~KnownDisplaysSource() = default;
    /// Every element is the complete current list.
    virtual AsyncQueue<std::vector<KnownDisplay>> knownDisplays() = 0;
};

} // namespace ov
