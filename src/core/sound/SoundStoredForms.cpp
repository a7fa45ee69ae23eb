/*
 * Gathers the stored-form definitions of four sound enums, so that each is defined in this one
 * source file.
 */
#include "core/common/StoredForm.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplaySoundState.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundOutputClass.h"

namespace ov {

OV_DEFINE_STORED_ENUM(SoundOutputClass)
OV_DEFINE_STORED_ENUM(DisplaySoundAvailability)
OV_DEFINE_STORED_ENUM(DisplayMicrophoneAvailability)
OV_DEFINE_STORED_ENUM(SoundCoding)

} // namespace ov
