#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace ov {

/// What kind of device plays the sound. `ours` is one of the product's own virtual devices.
enum class SoundOutputClass { builtIn, headphones, bluetooth, airPlay, displayCable, usb, ours, other };

template <>
struct EnumTokens<SoundOutputClass> {
    static constexpr std::array<std::string_view, 8> tokens{"builtIn", "headphones",   "bluetooth", "airPlay",
                                                            "displayCable", "usb",     "ours",      "other"};
};
OV_DECLARE_STORED_ENUM(SoundOutputClass);

} // namespace ov

template <>
struct std::hash<ov::SoundOutputClass> : ov::TokenHash<ov::SoundOutputClass> {};
