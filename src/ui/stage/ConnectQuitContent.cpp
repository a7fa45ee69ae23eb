/*
 * Builds the quit question as a tree of widgets and measures it for the panel. body stacks icon,
 * texts and buttons in a fixed-width column and pins that column inside the margins; make then
 * fixes the outer width, lets the layout settle and freezes the height it asks for. The width has
 * to come first, because the wrapped texts get their height from it.
 */
#include "ui/stage/ConnectQuitContent.h"

#include "ui/controls/ConnectBusyButton.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/kit/ViewLayout.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov::ui::ConnectQuitContent {

namespace {

constexpr int iconSide = 64;
constexpr int margin = 24;

QLabel* iconView() {
    auto* icon = new QLabel();
    icon->setObjectName("quitIcon");
    icon->setFixedSize(iconSide, iconSide);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName({});
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        // QIcon may hand back a pixmap smaller than asked for, so it is scaled up here: 32 by 16
        // becomes 64 by 32, which the label centres in its square.
        icon->setPixmap(appIcon.pixmap(QSize(iconSide, iconSide))
                            .scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

QLabel* text(const std::string& content, int pixels, bool bold, const QColor& colour, const char* name) {
    auto* label = new ConnectWrappingLabel(content, pixels, bold, colour, Qt::AlignHCenter, columnWidth);
    label->setObjectName(name);
    return label;
}

ConnectBusyButton* button(const std::string& title, const std::function<void()>& action, ConnectBusyButton::Style style,
                          const char* name) {
    // The action is captured by value because the press comes long after this call has returned.
    // The check inside matters because calling an empty std::function throws; a button without an
    // action does nothing instead.
    auto* made = new ConnectBusyButton(presentation::TitledAction(title, true, false, std::nullopt,
                                                                  [action] {
                                                                      if (action) {
                                                                          action();
                                                                      }
                                                                  }),
                                       style, true);
    made->setFixedWidth(columnWidth);
    made->button()->setObjectName(name);
    return made;
}

} // namespace

QWidget* body(const presentation::StageQuitState& state, const presentation::StageQuitActions& actions) {
    auto* content = new QWidget();
    content->setObjectName("quitContent");
    // The widget has no parent yet, so these colours come from the application's palette, not from
    // the panel that will hold the content.
    const QPalette palette = content->palette();

    auto* column = new QWidget();
    column->setFixedWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(iconView(), 0, Qt::AlignHCenter);
    // The layout adds its own spacing of 6 between neighbours, so 10 more gives a gap of 16. The
    // 14 below the message makes 20 in the same way.
    stack->addSpacing(16 - 6);
    stack->addWidget(text(state.title, 17, true, Appearance::label(palette), "quitTitle"), 0, Qt::AlignHCenter);
    stack->addWidget(text(state.message, 13, false, Appearance::secondaryLabel(palette), "quitMessage"), 0,
                     Qt::AlignHCenter);
    stack->addSpacing(20 - 6);

    auto* buttons = new QVBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(button(state.quitTitle, actions.quit, ConnectBusyButton::Style::primary, "quitButton"), 0,
                       Qt::AlignHCenter);
    // Both parts are required: a title alone would give a button that does nothing, and an action
    // alone would have no text.
    if (state.logOutTitle && actions.logOut) {
        buttons->addWidget(button(*state.logOutTitle, actions.logOut, ConnectBusyButton::Style::standard, "logOutButton"),
                           0, Qt::AlignHCenter);
    }
    buttons->addWidget(button(state.cancelTitle, actions.cancel, ConnectBusyButton::Style::standard, "cancelButton"), 0,
                       Qt::AlignHCenter);
    stack->addLayout(buttons);

    ViewLayout::pin(*column, *content, {margin, margin, margin, margin});
    return content;
}

StageQuitContent make(const presentation::StageQuitState& state, const presentation::StageQuitActions& actions) {
    QWidget* view = body(state, actions);
    // The column's 212 plus two margins of 24 fill these 260 exactly; changing one of the three
    // means changing another.
    view->setFixedWidth(width);
    if (QLayout* layout = view->layout()) {
        // Activating the layout now makes the size hint below reflect the finished content,
        // without waiting for the event loop.
        layout->activate();
    }
    // Widget sizes are whole points, so the fitting height needs no rounding.
    const int height = view->sizeHint().height();
    view->setFixedHeight(height);
    return {view, QSize(width, height)};
}

} // namespace ov::ui::ConnectQuitContent
