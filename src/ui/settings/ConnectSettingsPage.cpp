#include "ui/settings/ConnectSettingsPage.h"

#include "ui/kit/ViewLayout.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace ov::ui {

class ConnectFlippedView final : public QWidget {
public:
    ConnectFlippedView() { setObjectName(QStringLiteral("settingsDocument")); }

    /// The document is as tall as its content at the width it is given: its minimum height, which
    /// its layout works out at the narrowest width and the scrolling view would impose, is none.
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

/// Measures the page again once a relayout of its document has run. It reads the laid-out sizes
/// without invalidating them, so its own measurement posts no further relayout.
class ConnectSettingsPage::RelayoutWatch final : public QObject {
public:
    RelayoutWatch(ConnectSettingsPage& page, QWidget& document) : QObject(&document), page_(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && !isPending_) {
            isPending_ = true;
            QTimer::singleShot(0, this, [this] {
                isPending_ = false;
                page_.measureContent(false);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ConnectSettingsPage& page_;
    bool isPending_ = false;
};

ConnectSettingsPage::ConnectSettingsPage() : scroll_(new QScrollArea()), document_(new ConnectFlippedView()) {}

ConnectSettingsPage::~ConnectSettingsPage() {
    // The view may sit in the window's container; it goes with the page.
    delete scroll_.data();
}

QWidget* ConnectSettingsPage::document() const noexcept { return document_; }

QWidget* ConnectSettingsPage::view() {
    if (!loaded_) {
        loadView();
    }
    return scroll_;
}

QWidget* ConnectSettingsPage::window() const {
    if (!scroll_ || !scroll_->parentWidget()) {
        return nullptr;
    }
    return scroll_->window();
}

void ConnectSettingsPage::build(QWidget& document) {
    ViewLayout::pin(*form_.stack(), document, {.top = 20, .left = 20, .bottom = 24, .right = 20});
}

void ConnectSettingsPage::loadView() {
    loaded_ = true;
    scroll_->setObjectName(QStringLiteral("settingsPage"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    document_->setAutoFillBackground(false);
    scroll_->resize(width, 320);
    build(*document_);
    // The document's top follows the view's; its height comes from its content.
    if (document_->layout()) {
        document_->layout()->setAlignment(Qt::AlignTop);
    }
    scroll_->setWidget(document_);
    // The watch goes with the document, which the scrolling view owns.
    document_->installEventFilter(new RelayoutWatch(*this, *document_));
    measure();
}

void ConnectSettingsPage::measure() { measureContent(true); }

void ConnectSettingsPage::measureContent(bool refresh) {
    double height = 0.0;
    // The style sets fonts and margins when a widget is polished: measure what will be shown.
    document_->ensurePolished();
    QLayout* layout = document_->layout();
    if (refresh) {
        // Each layout keeps the sizes it last worked out for its widgets, and learns that one
        // changed deep in the page (a row added, a caption set) only when that widget's own
        // relayout has run, once the event loop turns: until then the page would be measured as
        // it was. Every widget gives its sizes up first, so the page is measured as it will lay out.
        for (QWidget* part : document_->findChildren<QWidget*>()) {
            part->updateGeometry();
        }
    }
    if (refresh && layout) {
        layout->invalidate();
        layout->activate();
    }
    // Parts that share the height left to them are sized against the laid-out document, which is
    // laid out again when they changed.
    if (fitContent() && layout) {
        layout->invalidate();
        layout->activate();
    }
    if (const auto declared = declaredHeight()) {
        height = *declared;
    } else if (layout) {
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        height = std::ceil(height);
    }
    if (!(height > 0.0) || height == contentHeight_) {
        return;
    }
    contentHeight_ = height;
    onHeightChange();
}

} // namespace ov::ui
