#include "ui/settings/ConnectSettingsPage.h"

#include "ui/kit/ViewLayout.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

namespace ov::ui {

class ConnectFlippedView final : public QWidget {
public:
    ConnectFlippedView() { setObjectName(QStringLiteral("settingsDocument")); }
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
    measure();
}

void ConnectSettingsPage::measure() {
    double height = 0.0;
    if (const auto declared = declaredHeight()) {
        height = *declared;
    } else if (QLayout* layout = document_->layout()) {
        // The style sets fonts and margins when a widget is polished: measure what will be shown.
        document_->ensurePolished();
        layout->invalidate();
        layout->activate();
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
