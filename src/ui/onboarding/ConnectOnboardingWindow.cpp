#include "ui/onboarding/ConnectOnboardingWindow.h"
#include "ui/kit/WindowFront.h"

#include "text/CommonWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/kit/ConnectColours.h"
#include "ui/kit/ConnectText.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/onboarding/ConnectOnboardingBody.h"
#include "ui/onboarding/ConnectProgressDots.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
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
/// Extra room between the lines of a page's message.
constexpr double messageLineSpacing = 3.5;

QLabel* pageLabel(const std::string& text, int pixels, bool bold, const QColor& colour, int maximumWidth) {
    return new ConnectWrappingLabel(text, pixels, bold, colour, Qt::AlignHCenter, maximumWidth);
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
    // Top to bottom: the space above the column (84 or 98 points), the column, at least 16 points,
    // the footer 24 points above the bottom. The column may be cut at its bottom but never pushes
    // the footer away.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, footerBottom);
    root->setSpacing(0);
    columnSpace_ = new QSpacerItem(0, columnTopWithoutHero, QSizePolicy::Minimum, QSizePolicy::Fixed);
    root->addSpacerItem(columnSpace_);
    column_ = new QWidget(this);
    column_->setFixedWidth(columnMaximumWidth);
    column_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    columnLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    root->addWidget(column_, 0, Qt::AlignHCenter | Qt::AlignTop);
    root->addStretch(1);
    root->addSpacing(columnToFooter);
    footer_ = new QWidget(this);
    root->addWidget(footer_);
    auto* footerLayout = new QGridLayout(footer_);
    footerLayout->setContentsMargins(footerSide, 0, footerSide, 0);
    footerLayout->setSpacing(0);
    const auto idle = [] { return presentation::TitledAction("", true, false, std::nullopt, [] {}); };
    back_ = new ConnectBusyButton(idle(), ConnectBusyButton::Style::standard, true, 43);
    back_->setParent(footer_);
    secondary_ = new ConnectBusyButton(idle(), ConnectBusyButton::Style::standard, true, 43);
    primary_ = new ConnectBusyButton(idle(), ConnectBusyButton::Style::primary, true, 72);
    dots_ = new ConnectProgressDots(footer_);
    auto* trailing = new QWidget(footer_);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(8);
    trailingLayout->addWidget(secondary_, 0, Qt::AlignVCenter);
    trailingLayout->addWidget(primary_, 0, Qt::AlignVCenter);
    // Three equal columns keep the dots in the footer's middle whatever the buttons' widths.
    footerLayout->addWidget(back_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    footerLayout->addWidget(dots_, 0, 1, Qt::AlignCenter);
    footerLayout->addWidget(trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 0; c < 3; ++c) {
        footerLayout->setColumnStretch(c, 1);
    }
    for (auto* button : {back_, secondary_, primary_}) {
        button->hide();
    }
    // Return presses the page's default button, the primary one, wherever the focus is, as a
    // window's default button does; while it cannot act, Return does nothing. A link or button the
    // focus rests on is pressed with Space, so the key a person presses to go on never takes
    // another way silently.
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
    focusFirstActionable();
}

void ConnectOnboardingView::focusFirstActionable() {
    // The keyboard starts at the primary button when it can act, else at the page's first button
    // that can (the way on from a step whose Continue waits, such as the network instead of a cable).
    if (primary_->isVisible() && primary_->action().isActionable()) {
        primary_->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (auto* child : column_->findChildren<QWidget*>()) {
        if (auto* button = dynamic_cast<ConnectBusyButton*>(child);
            // The last page's buttons were hidden on their way out; the new ones are not shown yet.
            button && !(button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide)) &&
            button->action().isActionable()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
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
        hero->show();
        columnLayout_->addSpacing(std::holds_alternative<OnboardingHero::Link>(page->hero.value) ? 42 : 32);
    }
    columnLayout_->addWidget(pageLabel(page->title, 26, true, ConnectColours::label(palette()), columnMaximumWidth), 0,
                             Qt::AlignHCenter);
    if (page->message) {
        columnLayout_->addSpacing(12);
        auto* message = pageLabel(*page->message, 14, false, ConnectColours::secondaryLabel(palette()), 480);
        ConnectText::setText(*page->message, *message, messageLineSpacing);
        columnLayout_->addWidget(message, 0, Qt::AlignHCenter);
    }
    if (QWidget* body = ConnectOnboardingBody::body(page->content, [this](const OnboardingIntent& i) { send(i); })) {
        columnLayout_->addSpacing(spacingBeforeBody(page->content, page->message.has_value()));
        columnLayout_->addWidget(body, 0, Qt::AlignHCenter);
        body->show();
    }
}

void ConnectOnboardingView::layOut() {
    int footerHeight = 0;
    for (const auto* button : {back_, secondary_, primary_}) {
        footerHeight = std::max({footerHeight, button->sizeHint().height(), button->minimumHeight()});
    }
    footer_->setFixedHeight(footerHeight);
    columnSpace_->changeSize(0, columnTop_, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
    layout()->activate();
}

void ConnectOnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void ConnectOnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layOut();
    // A hidden widget takes no focus: the page made before the first show gets it now.
    focusFirstActionable();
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
    // Escape and Ctrl+W close the window, as they close this desktop's dialogs; without a window
    // manager they are the only way to close it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* closing = new QAction(window_);
        closing->setShortcut(keys);
        QObject::connect(closing, &QAction::triggered, window_, [this] { window_->close(); });
        window_->addAction(closing);
    }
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
    bringForward(*window_);
}

void ConnectOnboardingWindowController::close() { window_->close(); }

QWidget& ConnectOnboardingWindowController::window() const noexcept { return *window_; }

} // namespace ov::ui
