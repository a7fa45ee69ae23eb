#pragma once

#include "core/camera/CameraAvailability.h"
#include "core/desktop/CanvasSizing.h"
#include "core/peer/RememberedPeer.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityRecommendation.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/MicrophoneFact.h"
#include "core/sound/SoundFact.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

// The small per-display values that settings and onboarding snapshots are built from.
namespace ov {

/// The quality choice offered for one display, with what restricts or annotates each level.
struct QualitySelection {
    QualityChoice choice;
    std::optional<QualityRecommendation> recommendation;
    std::map<QualityLevel, QualityRestriction> restrictions;
    std::map<QualityLevel, QualityNote> notes;
    std::optional<QualityLevel> encoderLimit;

    /// The chosen level, or the recommended one; none when following a recommendation not yet made.
    std::optional<QualityLevel> requestedLevel() const {
        if (const auto chosen = choice.chosenLevel()) {
            return chosen;
        }
        return recommendation ? std::optional(recommendation->level) : std::nullopt;
    }
    QualityAvailability availability(QualityLevel level) const {
        const auto found = restrictions.find(level);
        return found == restrictions.end() ? QualityAvailability::available()
                                           : QualityAvailability::unavailable(found->second);
    }
    std::optional<QualityNote> note(QualityLevel level) const {
        const auto found = notes.find(level);
        return found == notes.end() ? std::nullopt : std::optional(found->second);
    }
    /// The encoder's limit applies to the highest level only.
    std::optional<QualityLevel> limit(QualityLevel level) const {
        return level == QualityLevel::highest ? encoderLimit : std::nullopt;
    }

    friend bool operator==(const QualitySelection&, const QualitySelection&) = default;
};

/// The display scaling offered for one display.
struct ScaleSelection {
    ScaleOption option = ScaleOption::default_;
    std::vector<ScaleOptionPreview> previews;

    /// The first preview of that option.
    std::optional<ScaleOptionPreview> preview(ScaleOption wanted) const {
        const auto found = std::find_if(previews.begin(), previews.end(),
                                        [wanted](const ScaleOptionPreview& preview) { return preview.option == wanted; });
        return found == previews.end() ? std::nullopt : std::optional(*found);
    }

    friend bool operator==(const ScaleSelection&, const ScaleSelection&) = default;
};

/// The camera state of one display; identified by the display's installation.
struct DisplayCamera {
    RememberedPeer display;
    CameraFact fact;
    bool isOn = false;
    std::optional<DisplayCameraAvailability> availability;

    InstallationID id() const noexcept { return display.installationID; }
    friend bool operator==(const DisplayCamera&, const DisplayCamera&) = default;
};

struct DisplayMicrophone {
    MicrophoneFact fact;
    std::optional<DisplayMicrophoneAvailability> availability;
    friend bool operator==(const DisplayMicrophone&, const DisplayMicrophone&) = default;
};

struct DisplaySound {
    SoundFact fact;
    bool isMuted = false;
    friend bool operator==(const DisplaySound&, const DisplaySound&) = default;
};

} // namespace ov
