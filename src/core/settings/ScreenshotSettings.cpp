#include "core/settings/ScreenshotSettings.h"

namespace ov {

std::string ScreenshotSettings::*storedKeys(CaptureMode mode) noexcept {
    switch (mode) {
    case CaptureMode::area:
        return &ScreenshotSettings::captureAreaKeys;
    case CaptureMode::screen:
        return &ScreenshotSettings::captureScreenKeys;
    case CaptureMode::text:
        return &ScreenshotSettings::captureTextKeys;
    case CaptureMode::record:
        return &ScreenshotSettings::recordScreenKeys;
    case CaptureMode::repeatArea:
        return &ScreenshotSettings::repeatAreaKeys;
    }
    return &ScreenshotSettings::captureAreaKeys;
}

std::optional<CaptureShortcut> shortcut(CaptureMode mode, const ScreenshotSettings& settings) {
    return CaptureShortcut::fromStored(settings.*storedKeys(mode));
}

std::map<CaptureMode, CaptureShortcut> shortcuts(const ScreenshotSettings& settings) {
    std::map<CaptureMode, CaptureShortcut> result;
    for (const auto mode : allCases<CaptureMode>()) {
        if (auto parsed = shortcut(mode, settings)) {
            result.emplace(mode, std::move(*parsed));
        }
    }
    return result;
}

} // namespace ov
