#pragma once

#include "ui/kit/AnswerGuard.h"

#include <functional>
#include <string>

class QWidget;

namespace ov::ui {

/// The two-button confirmation the settings pages share: the confirm button first, then Cancel.
/// Over a window it is a window-modal sheet and answers when it ends; without one it runs modally.
/// The answer is true exactly when the confirm button was pressed. Main thread only.
namespace ConnectAlerts {

/// What confirming does. A confirmation of something that cannot be taken back leaves Return with
/// Cancel and takes no key or click for its first moments on screen (`AnswerGuard`).
enum class Consequence { ordinary, destructive };

void confirm(QWidget* over, const std::string& title, const std::string& message, const std::string& confirmTitle,
             std::function<void(bool)> answer, Consequence consequence = Consequence::ordinary,
             const AnswerGuard::Timer& guardTimer = {});

} // namespace ConnectAlerts

} // namespace ov::ui
