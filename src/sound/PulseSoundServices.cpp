/*
 * Builds the sound ports from one set of settings. The output monitor comes first and decides: if
 * its construction throws a runtime_error there are no services, while the same failure of the
 * microphone watch costs just that port, which stays null.
 */
#include "sound/PulseSoundServices.h"

#include "sound/PulseMicrophonePresence.h"
#include "sound/PulseSoundOutputMonitor.h"
#include "sound/PulseSoundPlayer.h"

#include <stdexcept>

namespace ov::sound {

std::optional<PulseSoundServices> makePulseSoundServices(PulseSoundSettings settings) {
    std::shared_ptr<PulseSoundOutputMonitor> monitor;
    try {
        monitor = std::make_shared<PulseSoundOutputMonitor>(settings);
    } catch (const std::runtime_error& failure) {
        if (settings.log) {
            settings.log->warning(LogCategory::sound,
                                  std::string("No sound server is reachable; computers' sound is not played: ") + failure.what());
        }
        return std::nullopt;
    }
    std::shared_ptr<MicrophonePresence> presence;
    try {
        presence = std::make_shared<PulseMicrophonePresence>(settings);
    } catch (const std::runtime_error& failure) {
        if (settings.log) {
            settings.log->warning(LogCategory::sound,
                                  std::string("Whether there is a microphone cannot be followed: ") + failure.what());
        }
    }
    // One monitor object serves as both output monitor and volume control. The settings are moved
    // here because their log has had its last use above.
    return PulseSoundServices{std::make_shared<PulseSoundPlayerFactory>(std::move(settings)), monitor, monitor,
                              std::move(presence)};
}

} // namespace ov::sound
