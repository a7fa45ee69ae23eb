#pragma once

#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/MicrophoneFact.h"
#include "core/sound/SoundDeviceStatus.h"
#include "core/sound/SoundFact.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The sound section's words: titles, the reasons an output is unavailable, the status line of one
/// display with its optional action, and the questions and administrator prompts for installing,
/// updating and removing the sound device.
namespace SoundWording {

enum class LineAction { updateDevice, tryAgain };

struct Line {
    std::string text;
    std::optional<LineAction> action;
    friend bool operator==(const Line&, const Line&) = default;
};

std::string switchTitle();
std::string outputTitle();
std::string outputCaption();
std::string outputOffTitle();
std::string deviceTitle();
std::string footer();
std::string tryAgainTitle();
std::string installFailedLine();
/// The name alone, or the name and the reason joined by a dash.
std::string outputOption(const std::string& displayName, const std::optional<std::string>& unavailableBecause);
std::optional<std::string> outputUnavailableReason(const SoundFact& fact);
std::string actionTitle(LineAction action);
std::optional<std::string> status(SoundDeviceStatus status);
std::string question(SoundDeviceChange change);
std::string message(SoundDeviceChange change);
std::string confirmTitle(SoundDeviceChange change);
std::string changeTitle(SoundDeviceChange change);
/// The text handed to the administrator prompt for the change.
std::string promptText(SoundDeviceChange change);
/// The line of one display's sound, by its fact and whether it is muted.
std::optional<Line> menuLine(const SoundFact& fact, bool isMuted, const std::string& displayName);

std::vector<std::string_view> keys();

} // namespace SoundWording

/// The microphone section's words.
namespace MicrophoneWording {

std::string inputTitle();
std::string inputCaption();
std::optional<std::string> inputUnavailableReason(const MicrophoneFact& fact);
/// The line of one display's microphone, by its fact and the display's microphone permission.
std::optional<SoundWording::Line> menuLine(const MicrophoneFact& fact,
                                           std::optional<DisplayMicrophoneAvailability> availability,
                                           const std::string& displayName);

std::vector<std::string_view> keys();

} // namespace MicrophoneWording

} // namespace ov
