#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace ov::ui {

/// A rounded plate with a symbol in its middle, `side` points square.
class ConnectIconPlate final : public QWidget {
public:
    ConnectIconPlate(const std::string& symbolName, int side);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// One row of a permission list: an icon plate, a title over a caption, and the caller's trailing
/// status view (a button, a switch, a status or an attention mark beside a button). The caption
/// wraps within 528 points less the trailing view's width, rewrapping when that view widens; it is
/// in the label colour when the row needs attention and in the secondary colour otherwise.
/// Main thread only.
class ConnectPermissionRow final : public QWidget {
public:
    ConnectPermissionRow(const std::string& symbolName, const std::string& title, const std::string& caption,
                         bool isAttention, QWidget* trailing);

    /// The orange warning mark callers put before a trailing button or note.
    static QWidget* attentionMark();

    QLabel* caption() const noexcept { return caption_; }
    QLabel* title() const noexcept { return title_; }
    QWidget* trailing() const noexcept { return trailing_; }

    /// The room the caption and the trailing view share.
    static constexpr int captionRoom = 528;

protected:
    bool event(QEvent* event) override;

private:
    void fitCaption();

    QLabel* title_;
    QLabel* caption_;
    QWidget* trailing_;
};

} // namespace ov::ui
