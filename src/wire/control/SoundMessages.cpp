/*
 * Reads and writes brightness, volume, playback and microphone messages. Levels share two helpers
 * that hold them to 0 through levelUnit: state messages may omit a level that is not known, while
 * requests must name one. Unknown state tokens fall back to a cautious value, so newer peers can
 * add tokens without breaking the read.
 */
#include "wire/control/SoundMessages.h"

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

// Empty means the level is unknown, which differs from 0, meaning off or silent.
std::optional<std::uint32_t> optionalLevel(FieldReader& reader) {
    return reader.optionalInteger<std::uint32_t>("levelMillionths", 0, levelUnit);
}
// For requests, where a level is required. 500000 is half; 1000001 is out of range.
std::uint32_t level(FieldReader& reader) { return reader.integer<std::uint32_t>("levelMillionths", 0, levelUnit); }

}  // namespace

void BrightnessState::write(ObjectFields& fields) const { fields.integerIfPresent("levelMillionths", levelMillionths); }
BrightnessState BrightnessState::read(FieldReader& reader) { return BrightnessState{optionalLevel(reader)}; }

void BrightnessRequest::write(ObjectFields& fields) const { fields.integer("levelMillionths", levelMillionths); }
BrightnessRequest BrightnessRequest::read(FieldReader& reader) { return BrightnessRequest{level(reader)}; }

void SoundState::write(ObjectFields& fields) const {
    fields.token("playback", playback);
    fields.tokenIfPresent("output", output);
    fields.boolean("muted", muted);
}

SoundState SoundState::read(FieldReader& reader) {
    SoundState body;
    // An unknown playback state counts as failed, so it is never mistaken for ready.
    body.playback = requiredTokenOr(reader, "playback", WireSoundPlayback::failed);
    // Three outcomes: absent stays empty, a known token keeps its class, an unknown one becomes
    // other.
    body.output = reader.optionalToken<WireSoundOutputClass>("output", WireSoundOutputClass::other);
    body.muted = reader.boolean("muted");
    return body;
}

void SoundVolumeState::write(ObjectFields& fields) const {
    // The level may be left out, but the three booleans are always written and read requires them.
    fields.integerIfPresent("levelMillionths", levelMillionths);
    fields.boolean("muted", muted);
    fields.boolean("levelSettable", levelSettable);
    fields.boolean("muteSettable", muteSettable);
}

SoundVolumeState SoundVolumeState::read(FieldReader& reader) {
    SoundVolumeState body;
    body.levelMillionths = optionalLevel(reader);
    body.muted = reader.boolean("muted");
    body.levelSettable = reader.boolean("levelSettable");
    body.muteSettable = reader.boolean("muteSettable");
    return body;
}

void SoundVolumeRequest::write(ObjectFields& fields) const {
    // Level and mute travel together, so a request to change one must also carry the wanted value
    // of the other.
    fields.integer("levelMillionths", levelMillionths);
    fields.boolean("muted", muted);
}

SoundVolumeRequest SoundVolumeRequest::read(FieldReader& reader) {
    SoundVolumeRequest body;
    body.levelMillionths = level(reader);
    body.muted = reader.boolean("muted");
    return body;
}

void MicrophoneState::write(ObjectFields& fields) const {
    fields.token("availability", availability);
    // False is expressed by leaving the member out.
    if (holdsPicture) {
        fields.boolean("holdsPicture", true);
    }
}

MicrophoneState MicrophoneState::read(FieldReader& reader) {
    MicrophoneState body;
    body.availability = requiredTokenOr(reader, "availability", WireMicrophoneAvailability::failed);
    // Restores the false that write left out.
    body.holdsPicture = reader.optionalBool("holdsPicture").value_or(false);
    return body;
}

}  // namespace ov::wire
