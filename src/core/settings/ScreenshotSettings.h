#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/workspace/CaptureShortcut.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ov {

/// The twenty "screenshots." settings gathered into one value for the computer's screenshot tool.
/// Values are held exactly as given: nothing is clamped or trimmed.
struct ScreenshotSettings {
    bool isEnabled = true;
    std::string captureAreaKeys = "control_option_command:S";
    std::string captureScreenKeys;
    std::string captureTextKeys;
    std::string recordScreenKeys = "control_option_command:R";
    std::string repeatAreaKeys;
    std::string folder;
    AfterCapture afterCapture = AfterCapture::openEditor;
    bool capturesWindowShadow = true;
    bool showsPointer = true;
    bool showsLoupe = false;
    bool recordsMicrophone = false;
    bool recordsComputerSound = false;
    ScreenRecordingFormat recordingFormat = ScreenRecordingFormat::video;
    std::optional<std::string> recordingMicrophone;
    std::string markColour = "red";
    std::string markSize = "medium";
    std::string shapeTool = "rectangle";
    std::string textLook = "plain";
    std::int64_t timerSeconds = 5;

    friend bool operator==(const ScreenshotSettings&, const ScreenshotSettings&) = default;
};

/// The screenshot tool's capture modes, each with its own shortcut text.
enum class CaptureMode : std::uint8_t { area, screen, text, record, repeatArea };
template <> struct EnumTokens<CaptureMode> {
    static constexpr std::array<std::string_view, 5> tokens{"area", "screen", "text", "record",
                                                            "repeatArea"};
};

/// The field of `ScreenshotSettings` that holds the mode's shortcut text.
std::string ScreenshotSettings::*storedKeys(CaptureMode mode) noexcept;
/// The mode's shortcut; none when its text is empty or does not parse.
std::optional<CaptureShortcut> shortcut(CaptureMode mode, const ScreenshotSettings& settings);
/// Every mode whose text parses, with its shortcut.
std::map<CaptureMode, CaptureShortcut> shortcuts(const ScreenshotSettings& settings);

} // namespace ov

template <> struct std::hash<ov::ScreenshotSettings> {
    std::size_t operator()(const ov::ScreenshotSettings& s) const noexcept {
        std::size_t seed =
            ov::hashValues(s.isEnabled, s.captureAreaKeys, s.captureScreenKeys, s.captureTextKeys,
                           s.recordScreenKeys, s.repeatAreaKeys, s.folder, s.afterCapture,
                           s.capturesWindowShadow, s.showsPointer, s.showsLoupe);
        ov::hashCombine(seed, ov::hashValues(s.recordsMicrophone, s.recordsComputerSound,
                                             s.recordingFormat, s.recordingMicrophone.has_value(),
                                             s.recordingMicrophone.value_or(""), s.markColour,
                                             s.markSize, s.shapeTool, s.textLook, s.timerSeconds));
        return seed;
    }
};
