#include "ui/onboarding/ConnectOnboardingWindow.h"

#include "text/CommonWording.h"
#include "ui/kit/ConnectBusyButton.h"
#include "ui/kit/ConnectColours.h"
#include "ui/onboarding/ConnectOnboardingBody.h"
#include "ui/onboarding/ConnectProgressDots.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace ov::ui {

using namespace presentation;

namespace {

constexpr int columnMaximumWidth = 620;
constexpr int footerSide = 28;
constexpr int footerBottom = 24;
constexpr int columnToFooter = 16;

QLabel* pageLabel(const std::string& text, int pixels, bool bold, const QColor& colour, int maximumWidth) {
    auto* label = new QLabel(QString::fromStdString(text));
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setMaximumWidth(maximumWidth);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

/// The space between the last label and the body, by body and whether a message stands above it.
int spacingBeforeBody(const OnboardingStepBody& body, bool hasMessage) {
    if (const auto* cable = body.as<OnboardingCableBody>(); cable && !cable->tips.empty()) {
        return hasMessage ? 31 : 24;
    }
    if (body.as<OnboardingWaitingBody>()) {
        return 26;
    }
    if (body.as<OnboardingStepBody::Testing>()) {
        return 18;
    }
    return hasMessage ? 30 : 23;
}

} // namespace

ConnectOnboardingView::ConnectOnboardingView(std::shared_ptr<OnboardingViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedSize(contentWidth, contentHeight);
    column_ = new QWidget(this);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    columnLayout_->setSizeConstraint(QLayout::SetFixedSize);
    footer_ = new QWidget(this);
    back_ = new ConnectBusyButton(ConnectBusyButton::Style::standard, true, 43, footer_);
    secondary_ = new ConnectBusyButton(ConnectBusyButton::Style::standard, true, 43);
    primary_ = new ConnectBusyButton(ConnectBusyButton::Style::primary, true, 72);
    dots_ = new ConnectProgressDots(footer_);
    auto* trailing = new QWidget(footer_);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(8);
    trailingLayout->addWidget(secondary_, 0, Qt::AlignVCenter);
    trailingLayout->addWidget(primary_, 0, Qt::AlignVCenter);
    trailingLayout->setSizeConstraint(QLayout::SetFixedSize);
    for (auto* button : {back_, secondary_, primary_}) {
        button->hide();
    }
    // Return presses the primary button wherever the focus is, as a window's default button does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] {
            if (primary_->isVisible()) {
                const auto action = primary_->action();
                action.performIfActionable();
            }
        });
    }
    model_->onChange = [view = QPointer<ConnectOnboardingView>(this)] {
        if (view) {
            view->refresh();
        }
    };
    refresh();
}

ConnectOnboardingView::~ConnectOnboardingView() { model_->onChange = nullptr; }

void ConnectOnboardingView::send(const OnboardingIntent& intent) { model_->perform(intent); }

void ConnectOnboardingView::refresh() {
    auto presentation = model_->presentation();
    if (presentation == shown_) {
        return;
    }
    shown_ = std::move(presentation);
    dots_->update(shown_->progress);
    apply(shown_->back, *back_);
    apply(shown_->secondary, *secondary_);
    apply(shown_->primary, *primary_);
    // The remote-control link is not drawn: this program is never the computer.
    rebuildColumn(shown_->page.step());
    layOut();
}

void ConnectOnboardingView::apply(const std::optional<Action>& action, ConnectBusyButton& button) {
    button.setVisible(action.has_value());
    if (action) {
        button.update(action->titledAction([this](const OnboardingIntent& intent) { send(intent); }));
    }
}

void ConnectOnboardingView::rebuildColumn(const OnboardingStepPage* page) {
    ++rebuilds_;
    while (QLayoutItem* item = columnLayout_->takeAt(0)) {
        if (QWidget* child = item->widget()) {
            child->hide();
            child->deleteLater();
        }
        delete item;
    }
    columnTop_ = columnTopWithoutHero;
    if (!page) {
        return;
    }
    if (QWidget* hero = ConnectOnboardingBody::hero(page->hero)) {
        columnTop_ = columnTopWithHero;
        columnLayout_->addWidget(hero, 0, Qt::AlignHCenter);
        columnLayout_->addSpacing(std::holds_alternative<OnboardingHero::Link>(page->hero.value) ? 42 : 32);
    }
    columnLayout_->addWidget(pageLabel(page->title, 26, true, ConnectColours::label(palette()), columnMaximumWidth), 0,
                             Qt::AlignHCenter);
    if (page->message) {
        columnLayout_->addSpacing(12);
        columnLayout_->addWidget(pageLabel(*page->message, 14, false, ConnectColours::secondaryLabel(palette()), 480), 0,
                                 Qt::AlignHCenter);
    }
    if (QWidget* body = ConnectOnboardingBody::body(page->content, [this](const OnboardingIntent& i) { send(i); })) {
        columnLayout_->addSpacing(spacingBeforeBody(page->content, page->message.has_value()));
        columnLayout_->addWidget(body, 0, Qt::AlignHCenter);
    }
}

void ConnectOnboardingView::layOut() {
    const QSize footerSize(width() - 2 * footerSide, std::max(back_->sizeHint().height(), primary_->sizeHint().height()));
    footer_->setGeometry(footerSide, height() - footerBottom - footerSize.height(), footerSize.width(), footerSize.height());
    back_->setGeometry(0, 0, back_->sizeHint().width(), footerSize.height());
    dots_->move((footerSize.width() - dots_->width()) / 2, (footerSize.height() - dots_->height()) / 2);
    auto* trailing = primary_->parentWidget();
    trailing->adjustSize();
    trailing->move(footerSize.width() - trailing->width(), (footerSize.height() - trailing->height()) / 2);

    columnLayout_->activate();
    const QSize columnSize = column_->sizeHint();
    const int width = std::min(columnSize.width(), columnMaximumWidth);
    // The column keeps at least 16 points above the footer; a page taller than the room left is
    // cut at the bottom rather than pushed over the footer.
    const int room = std::max(0, footer_->y() - columnToFooter - columnTop_);
    column_->setGeometry((this->width() - width) / 2, columnTop_, width, std::min(columnSize.height(), room));
}

void ConnectOnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void ConnectOnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layOut();
    model_->screenAppeared();
}

void ConnectOnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->screenDisappeared();
}

/// The top-level window: reports the user's close and stays alive for a later show.
class ConnectOnboardingWindowController::Window final : public QWidget {
public:
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (closed) {
            closed();
        }
    }
};

ConnectOnboardingWindowController::ConnectOnboardingWindowController(std::shared_ptr<OnboardingViewModel> model) {
    window_ = new Window;
    window_->setWindowTitle(QString::fromStdString(CommonWording::appName()));
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ConnectOnboardingView(std::move(model));
    layout->addWidget(view_);
    window_->setFixedSize(ConnectOnboardingView::contentWidth, ConnectOnboardingView::contentHeight);
    window_->closed = [this] {
        if (onClose) {
            onClose();
        }
    };
}

ConnectOnboardingWindowController::~ConnectOnboardingWindowController() {
    window_->closed = nullptr;
    delete window_;
}

void ConnectOnboardingWindowController::show(QScreen*) {
    if (!hasBeenPlaced_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
        }
        hasBeenPlaced_ = true;
    }
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ConnectOnboardingWindowController::close() { window_->close(); }

QWidget& ConnectOnboardingWindowController::window() const noexcept { return *window_; }

} // namespace ov::ui
