#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The names of the optional features a side offers in its greeting. An offered list is
/// ordered and keeps unknown and repeated names as sent.
struct FeatureOffers {
    static constexpr std::string_view sound = "sound";
    static constexpr std::string_view microphone = "microphone";
    static constexpr std::string_view camera = "camera";
    static constexpr std::string_view files = "files";
    static constexpr std::string_view encryptionRequired = "encryption.required";
    static constexpr std::string_view touch = "touch";
    static constexpr std::string_view power = "power";
    static constexpr std::string_view pictureInPicture = "pictureInPicture";
    static constexpr std::string_view desktopControl = "desktopControl";
    static constexpr std::string_view keyboardMouse = "keyboardMouse";
    static constexpr std::string_view secureScreen = "secureScreen";
    static constexpr std::string_view remote = "remote";
    static constexpr std::string_view clipboard = "clipboard";
    static constexpr std::string_view opusSound = "opusSound";
    static constexpr std::string_view computerWake = "computerWake";
    static constexpr std::string_view closeApp = "closeApp";
    static constexpr std::string_view capsLockKey = "capsLockKey";

    static constexpr std::size_t maximumCount = 32;
    static constexpr std::size_t maximumNameLength = 64;

    /// Not empty, at most 64 bytes, only ASCII letters, digits, ".", "-" and "_".
    static bool isValidName(std::string_view name) noexcept;
    /// The names of `first`, in its order and once each, that also appear in `second`.
    static std::vector<std::string> shared(const std::vector<std::string>& first, const std::vector<std::string>& second);

    /// Writes "offeredFeatures" unless the list is empty.
    static void write(ObjectFields& fields, const std::vector<std::string>& names);
    /// Reads "offeredFeatures": absent is the empty list; every name must pass the name rule.
    static std::vector<std::string> read(FieldReader& reader);
};

}  // namespace ov::wire
