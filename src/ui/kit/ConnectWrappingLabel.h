#pragma once

#include <QLabel>

namespace ov::ui {

/// A label that wraps its text at a maximum width and asks layouts for exactly the room the
/// wrapped text takes: as wide as its longest line (never beyond the maximum) and as tall as its
/// lines at that width. A plain word-wrapping label guesses a narrow width and may be given the
/// height of fewer lines than it draws, which cuts its text.
class ConnectWrappingLabel final : public QLabel {
public:
    ConnectWrappingLabel(const std::string& text, int pixelSize, bool bold, const QColor& colour,
                         Qt::Alignment alignment, int maximumWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// Wraps into lines of even length: as narrow as it can be without taking a line more than at
    /// its maximum width, so that no word is left alone on its last line. Off by default; set it
    /// once the label's font and text are final.
    void setBalanced(bool balanced);

private:
    int maximumTextWidth_;
    bool balanced_ = false;
};

} // namespace ov::ui
