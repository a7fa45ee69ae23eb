#pragma once

#include "text/CameraWording.h"

#include <string>

namespace ov {

/// The onboarding step that sets up desktop control and file sharing.
namespace ControlAndFilesWording {
std::string title();
std::string message();
std::string controlTitle();
std::string controlCaption();
std::string filesTitle();
std::string filesCaption();
std::string note();
} // namespace ControlAndFilesWording

/// The onboarding step that sets up a display's speakers and microphone.
namespace SoundStepWording {
std::string title(const std::string& displayName);
std::string message();
std::string speakers();
std::string microphone();
std::string installNote();
std::string notConnected(const std::string& displayName);
std::string notNowTitle();
} // namespace SoundStepWording

/// The onboarding step that sets up a display's camera; both lines show progress.
namespace CameraStepWording {
std::string title(const std::string& displayName);
std::string message();
std::string turnOnTitle();
std::string continueTitle();
std::string notNowTitle();
CameraWording::Line thisMachineLine(bool awaitingApproval);
CameraWording::Line displayLine(const std::string& displayName);
} // namespace CameraStepWording

/// Setting the display up later.
namespace DisplayLaterWording {
std::string setUpLaterTitle();
std::string doneTitle();
std::string doneMessage();
std::string cableNote();
} // namespace DisplayLaterWording

} // namespace ov
