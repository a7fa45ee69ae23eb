#include "text/OnboardingStepWording.h"

#include "text/TextCatalog.h"

#include <array>

namespace ov {

namespace {
std::string stepText(std::string_view key) { return TextCatalog::own().string(key); }
std::string stepFormat(std::string_view key, const std::string& argument) {
    const std::array<std::string, 1> arguments{argument};
    return TextCatalog::own().fill(key, arguments);
}
} // namespace

namespace ControlAndFilesWording {
std::string title() { return stepText("onboarding.controlAndFiles.title"); }
std::string message() { return stepText("onboarding.controlAndFiles.message"); }
std::string controlTitle() { return stepText("onboarding.controlAndFiles.control"); }
std::string controlCaption() { return stepText("onboarding.controlAndFiles.controlCaption"); }
std::string filesTitle() { return stepText("displayFiles.share"); }
std::string filesCaption() { return stepText("displayFiles.shareCaption"); }
std::string note() { return stepText("onboarding.controlAndFiles.note"); }
} // namespace ControlAndFilesWording

namespace SoundStepWording {
std::string title(const std::string& displayName) { return stepFormat("onboarding.sound.title", displayName); }
std::string message() { return stepText("onboarding.sound.message"); }
std::string speakers() { return stepText("onboarding.sound.speakers"); }
std::string microphone() { return stepText("onboarding.sound.microphone"); }
std::string installNote() { return stepText("onboarding.sound.installNote"); }
std::string notConnected(const std::string& displayName) {
    return stepFormat("onboarding.sound.notConnected", displayName);
}
std::string notNowTitle() { return stepText("common.notNow"); }
} // namespace SoundStepWording

namespace CameraStepWording {
std::string title(const std::string& displayName) { return stepFormat("onboarding.camera.title", displayName); }
std::string message() { return stepText("onboarding.camera.message"); }
std::string turnOnTitle() { return stepText("onboarding.camera.turnOn"); }
std::string continueTitle() { return stepText("common.continue"); }
std::string notNowTitle() { return stepText("common.notNow"); }
CameraWording::Line thisMachineLine(bool awaitingApproval) {
    if (awaitingApproval) {
        return CameraWording::Line{stepText("camera.turnOnExtension"), {CameraWording::LineAction::openSystemSettings},
                                   true};
    }
    return CameraWording::Line{stepText("camera.settingUp"), {}, true};
}
CameraWording::Line displayLine(const std::string& displayName) {
    return CameraWording::Line{stepFormat("camera.allowOnDisplay", displayName), {}, true};
}
} // namespace CameraStepWording

namespace DisplayLaterWording {
std::string setUpLaterTitle() { return stepText("onboarding.later.setUpLater"); }
std::string doneTitle() { return stepText("onboarding.later.doneTitle"); }
std::string doneMessage() { return stepText("onboarding.later.doneMessage"); }
std::string cableNote() { return stepText("onboarding.later.cableNote"); }
} // namespace DisplayLaterWording

} // namespace ov
