#pragma once

#include <cstdint>
#include <optional>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// Levels travel as millionths: 0 is off or silent, `levelUnit` is full.
inline constexpr std::uint32_t levelUnit = 1'000'000;

enum class WireSoundPlayback : std::uint8_t { ready, noOutput, failed, turnedOff };
enum class WireSoundOutputClass : std::uint8_t { builtIn, headphones, bluetooth, airPlay, displayCable, usb, other };
enum class WireMicrophoneAvailability : std::uint8_t { ready, noInput, notDetermined, denied, failed, turnedOff };

template <>
struct WireTokenTable<WireSoundPlayback> {
    using E = WireSoundPlayback;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::ready, "ready"}, {E::noOutput, "noOutput"}, {E::failed, "failed"}, {E::turnedOff, "turnedOff"}}};
};
template <>
struct WireTokenTable<WireSoundOutputClass> {
    using E = WireSoundOutputClass;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{
        {{E::builtIn, "builtIn"}, {E::headphones, "headphones"}, {E::bluetooth, "bluetooth"}, {E::airPlay, "airPlay"},
         {E::displayCable, "displayCable"}, {E::usb, "usb"}, {E::other, "other"}}};
};
template <>
struct WireTokenTable<WireMicrophoneAvailability> {
    using E = WireMicrophoneAvailability;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{
        {{E::ready, "ready"}, {E::noInput, "noInput"}, {E::notDetermined, "notDetermined"}, {E::denied, "denied"},
         {E::failed, "failed"}, {E::turnedOff, "turnedOff"}}};
};

/// The display's panel brightness; absent when the display cannot tell it.
struct BrightnessState {
    static constexpr MessageKind kind = MessageKind::brightnessState;
    static constexpr std::uint32_t unit = levelUnit;
    std::optional<std::uint32_t> levelMillionths;

    void write(ObjectFields& fields) const;
    static BrightnessState read(FieldReader& reader);
    friend bool operator==(const BrightnessState&, const BrightnessState&) = default;
};

/// The computer asks the display to set its panel brightness.
struct BrightnessRequest {
    static constexpr MessageKind kind = MessageKind::brightnessRequest;
    std::uint32_t levelMillionths = 0;

    void write(ObjectFields& fields) const;
    static BrightnessRequest read(FieldReader& reader);
    friend bool operator==(const BrightnessRequest&, const BrightnessRequest&) = default;
};

/// How the display plays this computer's sound. Unknown tokens read as `failed` and `other`.
struct SoundState {
    static constexpr MessageKind kind = MessageKind::soundState;
    WireSoundPlayback playback = WireSoundPlayback::failed;
    std::optional<WireSoundOutputClass> output;
    bool muted = false;

    void write(ObjectFields& fields) const;
    static SoundState read(FieldReader& reader);
    friend bool operator==(const SoundState&, const SoundState&) = default;
};

/// The display's output volume and what the computer may change of it.
struct SoundVolumeState {
    static constexpr MessageKind kind = MessageKind::soundVolumeState;
    static constexpr std::uint32_t unit = levelUnit;
    std::optional<std::uint32_t> levelMillionths;
    bool muted = false;
    bool levelSettable = false;
    bool muteSettable = false;

    void write(ObjectFields& fields) const;
    static SoundVolumeState read(FieldReader& reader);
    friend bool operator==(const SoundVolumeState&, const SoundVolumeState&) = default;
};

/// The computer asks the display to set its output volume.
struct SoundVolumeRequest {
    static constexpr MessageKind kind = MessageKind::soundVolumeRequest;
    std::uint32_t levelMillionths = 0;
    bool muted = false;

    void write(ObjectFields& fields) const;
    static SoundVolumeRequest read(FieldReader& reader);
    friend bool operator==(const SoundVolumeRequest&, const SoundVolumeRequest&) = default;
};

/// The state of this machine's microphone as offered to the computer. An unknown
/// availability reads as `failed`; `holdsPicture` is written only when true.
struct MicrophoneState {
    static constexpr MessageKind kind = MessageKind::microphoneState;
    WireMicrophoneAvailability availability = WireMicrophoneAvailability::failed;
    bool holdsPicture = false;

    void write(ObjectFields& fields) const;
    static MicrophoneState read(FieldReader& reader);
    friend bool operator==(const MicrophoneState&, const MicrophoneState&) = default;
};

}  // namespace ov::wire
