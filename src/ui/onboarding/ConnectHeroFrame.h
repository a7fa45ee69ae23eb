#pragma once

#include <QPointer>
#include <QWidget>

namespace ov::ui {

/// Holds a page's hero at a fixed layout height and lets it stick out above and below that height
/// instead of being clipped: layout gives the frame exactly `height`, while the hosted content
/// keeps its own fitting height, centred on the frame and as wide as it. The content is laid over
/// the frame as a sibling in the frame's parent (a child would be cut at the frame's edges); it
/// follows the frame's place, size and visibility and ends with it.
class ConnectHeroFrame final : public QWidget {
public:
    ConnectHeroFrame(QWidget* content, int height, QWidget* parent = nullptr);
    ~ConnectHeroFrame() override;

    /// How far the content sticks out above and below the layout height, each side.
    double overflow() const noexcept { return overflow_; }
    QWidget* content() const noexcept { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    int height_;
    int contentHeight_;
    double overflow_;
};

} // namespace ov::ui
