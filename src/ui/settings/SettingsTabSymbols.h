#pragma once

#include "core/settings/SettingVocabulary.h"

#include <QIcon>

#include <string_view>

class QPalette;

namespace ov::ui {

/// The symbol each settings tab shows in the toolbar, and the toolbar's image of it: the symbol at
/// 16 points centred in a 32-point square, in the palette's text colour. No image (an empty icon)
/// when the symbol cannot be loaded; the item keeps its label.
namespace SettingsTabSymbols {
std::string_view symbolName(SettingsTab tab) noexcept;
QIcon toolbarImage(SettingsTab tab, const QPalette& palette);
} // namespace SettingsTabSymbols

} // namespace ov::ui
