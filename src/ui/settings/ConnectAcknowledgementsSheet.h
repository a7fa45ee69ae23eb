#pragma once

#include "core/updates/PanelBrightness.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTextDocument;
class QWidget;

namespace ov::ui {

/// The sheet that lists the notices of the components the program uses: each component's name in
/// bold, its licence, then its notice in a fixed-pitch font with lines 13 points apart. Main thread
/// only.
class ConnectAcknowledgementsSheet {
public:
    explicit ConnectAcknowledgementsSheet(const std::vector<Acknowledgement>& acknowledgements);
    ~ConnectAcknowledgementsSheet();

    /// The formatted notices.
    static std::unique_ptr<QTextDocument> notices(const std::vector<Acknowledgement>& acknowledgements);

    /// Shows the sheet over `window`; `ended` runs once it ends, however it ended.
    void present(QWidget* window, std::function<void()> ended);
    /// Ends the sheet (as Done does).
    void end();
    QDialog* window() const noexcept { return window_; }

private:
    QPointer<QDialog> window_;
    std::function<void()> ended_;
};

} // namespace ov::ui
