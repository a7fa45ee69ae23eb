#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace ov {

/// How touches act on the computer: where they land, or as a trackpad.
enum class TouchMode { direct, trackpad };
template <>
struct EnumTokens<TouchMode> {
    static constexpr std::array<std::string_view, 2> tokens{"direct", "trackpad"};
};

enum class PencilAction { switchTool, eraser, rightClick, showControls, off };
template <>
struct EnumTokens<PencilAction> {
    static constexpr std::array<std::string_view, 5> tokens{"switchTool", "eraser", "rightClick", "showControls", "off"};
};

enum class CameraLens { front, back };
template <>
struct EnumTokens<CameraLens> {
    static constexpr std::array<std::string_view, 2> tokens{"front", "back"};
};

/// A device feature the computer may use only with consent.
enum class ConsentFeature { sound, camera, microphone };
template <>
struct EnumTokens<ConsentFeature> {
    static constexpr std::array<std::string_view, 3> tokens{"sound", "camera", "microphone"};
};

OV_DECLARE_STORED_ENUM(TouchMode);
OV_DECLARE_STORED_ENUM(PencilAction);
OV_DECLARE_STORED_ENUM(CameraLens);
OV_DECLARE_STORED_ENUM(ConsentFeature);

/// The stored settings of a touch device used as a display. Reading is tolerant: every key may be
/// missing or damaged and the standard value fills in; consent defaults to granted.
struct DeviceSettings {
    TouchMode touchMode = TouchMode::direct;
    bool touchControlsMac = true;
    bool holdRightClicks = true;
    bool pencilControlsMac = true;
    bool showsPencilHover = true;
    PencilAction doubleTap = PencilAction::switchTool;
    PencilAction squeeze = PencilAction::showControls;
    bool keepsScreenOn = true;
    bool showsConnectedMessage = true;
    CameraLens cameraLens = CameraLens::front;
    bool showsKeyboard = false;
    std::set<ConsentFeature> consent{ConsentFeature::sound, ConsentFeature::camera, ConsentFeature::microphone};
    bool hasOpenedControls = false;
    bool hasSwitchedComputers = false;

    static const std::array<std::pair<ConsentFeature, std::string_view>, 3> consentKeys;

    static DeviceSettings standard() { return {}; }
    bool allows(ConsentFeature feature) const { return consent.contains(feature); }

    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

inline const std::array<std::pair<ConsentFeature, std::string_view>, 3> DeviceSettings::consentKeys{{
    {ConsentFeature::sound, "consent.sound"},
    {ConsentFeature::camera, "consent.camera"},
    {ConsentFeature::microphone, "consent.microphone"},
}};

/// Sixteen keys: the thirteen field keys, then the three consent flags.
void to_json(nlohmann::json& json, const DeviceSettings& settings);
/// Fails only when the value is not a keyed record.
void from_json(const nlohmann::json& json, DeviceSettings& settings);

} // namespace ov

template <>
struct std::hash<ov::ConsentFeature> : ov::TokenHash<ov::ConsentFeature> {};
template <>
struct std::hash<ov::DeviceSettings> {
    std::size_t operator()(const ov::DeviceSettings& s) const noexcept {
        std::size_t seed = ov::hashValues(ov::toToken(s.touchMode), s.touchControlsMac, s.holdRightClicks,
                                          s.pencilControlsMac, s.showsPencilHover, ov::toToken(s.doubleTap),
                                          ov::toToken(s.squeeze), s.keepsScreenOn, s.showsConnectedMessage);
        ov::hashCombine(seed, ov::hashValues(ov::toToken(s.cameraLens), s.showsKeyboard, s.hasOpenedControls,
                                             s.hasSwitchedComputers));
        for (const auto feature : s.consent) {
            ov::hashCombine(seed, std::hash<ov::ConsentFeature>{}(feature));
        }
        return seed;
    }
};
