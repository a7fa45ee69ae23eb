#pragma once

#include "core/settings/SettingVocabulary.h"

#include <optional>

class QScreen;

namespace ov::ui {

/// The settings window as the coordinator and the menu reach it. Main thread only.
class SettingsPresenting {
public:
    virtual ~SettingsPresenting() = default;
    /// Brings the window forward on `tab` (none: the tab selected last), on `screen` when given.
    virtual void show(std::optional<SettingsTab> tab, QScreen* screen) = 0;
    virtual void close() = 0;
};

/// No settings window: showing and closing it do nothing.
class NoSettingsWindow final : public SettingsPresenting {
public:
    void show(std::optional<SettingsTab>, QScreen*) override {}
    void close() override {}
};

} // namespace ov::ui
