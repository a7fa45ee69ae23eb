/*
 * Builds a toolbar and a page stack from the role's tabs on the first `show`, then reuses that
 * window. Toolbar clicks and `show` both end in `select`, which moves the checked item, the page,
 * the title and the height together. The tabs, toolbar items and pages share one index order, and
 * that is how a tab finds its item and page. About snapshots arrive by subscription and only touch
 * the two labels that change.
 */
#include "ui/shell/SettingsWindow.h"

#include "text/AboutWording.h"
#include "text/SettingsWording.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/stage/ShellCoordinates.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace ov::ui {

namespace {

QString toQt(const std::string& text) { return QString::fromStdString(text); }

/// The settings window's width: wide enough for the four tabs' toolbar and the About page.
constexpr int settingsWidth = 560;

} // namespace

// `tabs_` is computed from the stored facades, so `facades_` has to stay declared before it. The
// list is fixed from here on.
SettingsWindow::SettingsWindow(SettingsFacades facades) : facades_(facades), tabs_(facades_.tabs()) {}

SettingsWindow::~SettingsWindow() {
    // The subscription's callback captures `this` and writes to labels the window owns, so it ends
    // before they are deleted.
    about_.cancel();
    delete window_.data();
}

void SettingsWindow::build() {
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName("settingsWindow");
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(window_);
    toolbar->setObjectName("settingsToolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An action group is exclusive by default, so checking one item unchecks the one before.
    auto* group = new QActionGroup(toolbar);
    pages_ = new QStackedWidget(window_);
    for (const SettingsTab tab : tabs_) {
        QAction* item = toolbar->addAction(toQt(SettingsWording::tabTitle(tab)));
        item->setObjectName(toQt(toolbarIdentifier(tab)));
        item->setCheckable(true);
        group->addAction(item);
        // With `window_` as context, the connection ends with the window.
        QObject::connect(item, &QAction::triggered, window_, [this, tab] { select(tab); });
        items_.push_back(item);

        auto* page = new QWidget(pages_);
        page->setObjectName(toQt(toolbarIdentifier(tab)) + ".page");
        // Other tabs get an empty page too, which keeps the page index equal to the tab index.
        if (tab == SettingsTab::about && facades_.about) {
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(24, 24, 24, 24);
            auto* name = new QLabel(toQt(AboutWording::appName()), page);
            QFont big = name->font();
            big.setPointSizeF(big.pointSizeF() * 1.5);
            big.setBold(true);
            name->setFont(big);
            version_ = new QLabel(page);
            version_->setObjectName("aboutVersion");
            version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            update_ = new QLabel(page);
            update_->setObjectName("aboutUpdate");
            auto* copyright = new QLabel(toQt(AboutWording::copyright()), page);
            for (QLabel* label : {name, version_, update_, copyright}) {
                label->setAlignment(Qt::AlignHCenter);
                column->addWidget(label);
            }
            column->addStretch();
        }
        pages_->addWidget(page);
    }
    layout->addWidget(toolbar);
    layout->addWidget(pages_, 1);
    window_->setMinimumWidth(settingsWidth);
    // Subscribed after the loop, so the labels already exist when a snapshot comes. Without an
    // About tab they stay null, which `refreshAbout` checks.
    if (facades_.about) {
        about_ = facades_.about->snapshots().subscribe([this](const AboutSnapshot& snapshot) { refreshAbout(snapshot); });
    }
}

void SettingsWindow::refreshAbout(const AboutSnapshot& snapshot) {
    if (version_) {
        version_->setText(toQt(AboutWording::version(snapshot.version)));
    }
    if (update_) {
        const auto line = AboutWording::updateLine(snapshot.update);
        update_->setText(line ? toQt(*line) : QString());
        // With no update line the label is hidden, so it takes no room in the column.
        update_->setVisible(line.has_value());
    }
}

void SettingsWindow::select(SettingsTab tab) {
    const auto at = std::find(tabs_.begin(), tabs_.end(), tab);
    if (at == tabs_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(at - tabs_.begin());
    selected_ = tab;
    // `setChecked` does not emit `triggered`, so this does not call `select` again.
    items_[index]->setChecked(true);
    pages_->setCurrentIndex(static_cast<int>(index));
    window_->setWindowTitle(toQt(SettingsWording::tabTitle(tab)));
    if (tab == SettingsTab::about && facades_.about) {
        // Runs on every selection of About, also when `show` selects it again.
        facades_.about->appeared();
    }
    fitToPage();
}

void SettingsWindow::fitToPage() {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QWidget* page = pages_->currentWidget();
    const double content = page ? page->sizeHint().height() : 0.0;
    // The height outside the pages, mainly the toolbar: a window hint of 400 with a pages hint of
    // 360 leaves 40.
    const double chrome = window_->sizeHint().height() - pages_->sizeHint().height();
    const auto current = ShellCoordinates::fromQt(QRectF(window_->geometry()));
    const auto fitted = WindowPlacement::frame(content, std::max(0.0, chrome), current,
                                               ShellCoordinates::visibleFrame(*screen));
    // An unchanged frame is not set again.
    if (fitted != current) {
        window_->setGeometry(ShellCoordinates::toQt(fitted));
    }
}

void SettingsWindow::show(std::optional<SettingsTab> tab, QScreen* screen) {
    if (tabs_.empty()) {
        return;
    }
    const bool first = !window_;
    if (first) {
        build();
        window_->resize(settingsWidth, window_->sizeHint().height());
        if (QScreen* primary = screen ? screen : QGuiApplication::primaryScreen()) {
            const QRect area = primary->availableGeometry();
            // Centres the new window: an area centre at x 960 puts the left edge at 960 - 280 =
            // 680.
            window_->move(area.center() - QPoint(settingsWidth / 2, window_->height() / 2));
        }
    }
    // Before any choice, the first tab with a page of its own in this program opens.
    const bool hasAbout = facades_.about && std::find(tabs_.begin(), tabs_.end(), SettingsTab::about) != tabs_.end();
    // The tab asked for wins, then the one selected last, then About if it is listed with a
    // facade, then the first.
    const SettingsTab wanted = tab ? *tab : selected_.value_or(hasAbout ? SettingsTab::about : tabs_.front());
    // A tab this role lacks falls back to the first one, as `select` would ignore it and leave the
    // page as it was.
    select(std::find(tabs_.begin(), tabs_.end(), wanted) != tabs_.end() ? wanted : tabs_.front());
    WindowPlacement::bring(*window_, screen);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindow::close() {
    if (window_) {
        // Only hidden, so the next `show` finds the same window, with its size and selected tab.
        window_->hide();
    }
}

} // namespace ov::ui
