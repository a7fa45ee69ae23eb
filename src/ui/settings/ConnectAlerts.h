#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ov::ui {

/// The two-button confirmation the settings pages share: the confirm button first, then Cancel.
/// Over a window it is a window-modal sheet and answers when it ends; without one it runs modally.
/// The answer is true exactly when the confirm button was pressed. Main thread only.
namespace ConnectAlerts {
void confirm(QWidget* over, const std::string& title, const std::string& message, const std::string& confirmTitle,
             std::function<void(bool)> answer);
} // namespace ConnectAlerts

} // namespace ov::ui
