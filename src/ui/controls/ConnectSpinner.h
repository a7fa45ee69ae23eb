#pragma once

#include <QWidget>

class QTimer;

namespace ov::ui {

/// The small indeterminate spinner of busy controls: hidden while stopped, turning while shown.
/// Main thread only.
class ConnectSpinner final : public QWidget {
public:
    explicit ConnectSpinner(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const noexcept;

    QSize sizeHint() const override { return {side, side}; }
    static constexpr int side = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* turn_;
    int step_ = 0;
};

} // namespace ov::ui
