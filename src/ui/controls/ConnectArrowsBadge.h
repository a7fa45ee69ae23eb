#pragma once

#include <QWidget>

#include <functional>

namespace ov::ui {

/// The round badge with up and down chevrons that a pop-up shows instead of its own arrows; a
/// click on it runs `open`. Not an element of its own for assistive technology: the pop-up is.
class ConnectArrowsBadge final : public QWidget {
public:
    explicit ConnectArrowsBadge(std::function<void()> open);

    static QColor fill(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> open_;
};

} // namespace ov::ui
