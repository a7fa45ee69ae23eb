/*
 * Describes the default input device as a SoundOutput, or none without an identifier.
 */
#include "core/sound/SoundOutput.h"

#include "core/sound/SoundDeviceUID.h"

namespace ov {

SoundOutput SoundOutput::defaultInput(const std::optional<std::string>& defaultInputUID, BuildFlavour flavour) {
    if (!defaultInputUID) {
        return none();
    }
    SoundOutputFacts facts;
    facts.identity = SoundOutputIdentity{*defaultInputUID, std::nullopt};
    // Stays empty unless the identifier has this flavour's microphone prefix and a UUID.
    facts.display = SoundDeviceUID::display(*defaultInputUID, SoundDeviceKind::microphone, flavour);
    facts.outputClass = SoundOutputClass::other;
    return output(std::move(facts));
}

} // namespace ov
