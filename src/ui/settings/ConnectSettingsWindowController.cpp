#include "ui/settings/ConnectSettingsWindowController.h"
#include "ui/kit/WindowFront.h"

#include "text/SettingsWording.h"
#include "ui/settings/ConnectSettingsPage.h"
#include "ui/settings/SettingsTabSymbols.h"
#include "ui/shell/SettingsFacades.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/stage/ShellCoordinates.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <limits>

namespace ov::ui {

namespace {

constexpr int windowContentWidth = 640;
constexpr int windowFirstContentHeight = 320;

QString tabText(const std::string& text) { return QString::fromStdString(text); }

QWidget* flexibleSpace() {
    auto* space = new QWidget();
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

/// How many settings windows are shown now, for readers on any thread.
std::atomic<int> settingsWindowsShown{0};

} // namespace

bool ConnectSettingsWindowController::isAnyShown() noexcept { return settingsWindowsShown.load() > 0; }

/// Tells the controller when its window closes, however it was closed.
class ConnectSettingsWindowController::CloseWatch final : public QObject {
public:
    CloseWatch(std::weak_ptr<ConnectSettingsWindowController*> owner, QObject* window)
        : QObject(window), owner_(std::move(owner)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            if (const auto owner = owner_.lock(); owner && *owner) {
                (*owner)->windowWillClose();
            }
        }
        // Shown and hidden, minimised or not: a window the person has open.
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            ++settingsWindowsShown;
        } else if (event->type() == QEvent::Hide && shown_ && !static_cast<QWidget*>(watched)->isMinimized()) {
            shown_ = false;
            --settingsWindowsShown;
        }
        return QObject::eventFilter(watched, event);
    }

public:
    ~CloseWatch() override {
        if (shown_) {
            --settingsWindowsShown;
        }
    }

private:
    std::weak_ptr<ConnectSettingsWindowController*> owner_;
    bool shown_ = false;
};

ConnectSettingsWindowController::ConnectSettingsWindowController(std::vector<SettingsTab> tabs, PageMaker makePage,
                                                                 Options options)
    : selectedTab_(tabs.empty() ? SettingsTab::general : tabs.front()), tabs_(std::move(tabs)),
      makePage_(std::move(makePage)), options_(std::move(options)),
      self_(std::make_shared<ConnectSettingsWindowController*>(this)) {
    window_ = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                       Qt::WindowMinimizeButtonHint);
    window_->setObjectName(QStringLiteral("settingsWindow"));
    // It stands over the window the person worked in, as a dialog does, and gives it the keyboard
    // back when it closes.
    returnKeyboardOnClose(*window_);
    auto* column = new QVBoxLayout(window_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetNoConstraint);

    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(QStringLiteral("ConnectSettingsTabs"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* group = new QActionGroup(toolbar_);
    group->setExclusive(true);
    // Flexible spaces on both sides centre the tabs.
    toolbar_->addWidget(flexibleSpace());
    for (const SettingsTab tab : tabs_) {
        QAction* item = toolbar_->addAction(SettingsTabSymbols::toolbarImage(tab, window_->palette()),
                                            tabText(SettingsWording::tabTitle(tab)));
        item->setObjectName(tabText(toolbarIdentifier(tab)));
        item->setCheckable(true);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, window_, [this, item] { toolbarItemChosen(item); });
    }
    toolbar_->addWidget(flexibleSpace());

    container_ = new QWidget(window_);
    container_->setObjectName(QStringLiteral("settingsContainer"));
    pagesLayout_ = new QStackedLayout(container_);
    pagesLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(toolbar_);
    column->addWidget(container_, 1);
    window_->resize(windowContentWidth, toolbar_->sizeHint().height() + windowFirstContentHeight);

    // The watch goes with the window.
    window_->installEventFilter(new CloseWatch(self_, window_));
    // Escape and Ctrl+W close the window, as they close this desktop's dialogs.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* closing = new QAction(window_);
        closing->setShortcut(keys);
        QObject::connect(closing, &QAction::triggered, window_, [this] { close(); });
        window_->addAction(closing);
    }
    display(selectedTab_);
}

ConnectSettingsWindowController::~ConnectSettingsWindowController() {
    *self_ = nullptr;
    // Pages go first: their views sit in the window.
    pages_.clear();
    delete window_.data();
}

ConnectSettingsPage* ConnectSettingsWindowController::page(SettingsTab tab) const {
    const auto found = pages_.find(tab);
    return found == pages_.end() ? nullptr : found->second.get();
}

void ConnectSettingsWindowController::display(SettingsTab tab) {
    if (window_) {
        window_->setWindowTitle(tabText(SettingsWording::windowTitle(tab)));
        for (QAction* item : toolbar_->actions()) {
            if (item->objectName() == tabText(toolbarIdentifier(tab))) {
                item->setChecked(true);
            }
        }
    }
    ConnectSettingsPage* shown = page(tab);
    if (!shown) {
        std::unique_ptr<ConnectSettingsPage> made = makePage_ ? makePage_(tab) : nullptr;
        if (!made) {
            return;
        }
        std::weak_ptr<ConnectSettingsWindowController*> weak = self_;
        made->onHeightChange = [weak, tab] {
            if (const auto self = weak.lock(); self && *self && (*self)->selectedTab_ == tab) {
                (*self)->fitWindowToSelectedTab();
            }
        };
        made->contentRoom = [weak]() -> std::optional<double> {
            const auto self = weak.lock();
            return self && *self ? (*self)->contentRoom() : std::nullopt;
        };
        shown = made.get();
        pages_.emplace(tab, std::move(made));
        pagesLayout_->addWidget(shown->view());
    }
    pagesLayout_->setCurrentWidget(shown->view());
    fitWindowToSelectedTab();
}

void ConnectSettingsWindowController::select(SettingsTab tab) {
    if (std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end() || tab == selectedTab_) {
        return;
    }
    if (isOnScreen_) {
        if (ConnectSettingsPage* old = page(selectedTab_)) {
            old->disappeared();
        }
    }
    selectedTab_ = tab;
    display(tab);
    if (isOnScreen_) {
        if (ConnectSettingsPage* now = page(tab)) {
            now->appeared();
        }
    }
}

void ConnectSettingsWindowController::toolbarItemChosen(QAction* item) {
    for (const SettingsTab tab : tabs_) {
        if (item->objectName() == tabText(toolbarIdentifier(tab))) {
            select(tab);
            return;
        }
    }
}

std::optional<presentation::ShellRect> ConnectSettingsWindowController::screenArea() const {
    if (options_.screenArea) {
        return options_.screenArea();
    }
    QScreen* screen = window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    return ShellCoordinates::visibleFrame(*screen);
}

double ConnectSettingsWindowController::chromeHeight() const {
    // The toolbar is the window's only chrome inside the frame (the column has no margins); the
    // container's own height may still be the one before the last resize. Around it, the window
    // manager's frame.
    const int decoration = window_->frameGeometry().height() - window_->geometry().height();
    return std::max(toolbar_->height(), toolbar_->sizeHint().height()) + decoration;
}

std::optional<double> ConnectSettingsWindowController::contentRoom() const {
    const auto area = screenArea();
    if (!window_ || !area) {
        return std::nullopt;
    }
    return area->height - chromeHeight();
}

void ConnectSettingsWindowController::fitWindowToSelectedTab() {
    ConnectSettingsPage* shown = page(selectedTab_);
    if (!window_ || !shown || !(shown->contentHeight() > 0.0)) {
        return;
    }
    constexpr double unbounded = 1e9;
    const presentation::ShellRect area =
        screenArea().value_or(presentation::ShellRect{-unbounded / 2, -unbounded / 2, unbounded, unbounded});
    // The chrome is the toolbar and the window manager's frame around the window.
    const QRect outer = window_->frameGeometry();
    const QRect inner = window_->geometry();
    const int decoration = outer.height() - inner.height();
    const double chrome = chromeHeight();
    const auto current = ShellCoordinates::fromQt(QRectF(outer));
    const auto fitted = WindowPlacement::frame(shown->contentHeight(), chrome, current, area);
    if (fitted == current && window_->minimumHeight() == inner.height()) {
        return;
    }
    const QRect placed = ShellCoordinates::toQt(fitted);
    const int height = std::max(1, placed.height() - decoration);
    window_->setFixedSize(std::max(windowContentWidth, inner.width()), height);
    window_->move(placed.topLeft());
    // The container follows at once, so that the next fit measures the chrome it leaves.
    if (QLayout* column = window_->layout()) {
        column->setGeometry(QRect(QPoint(0, 0), window_->size()));
    }
}

void ConnectSettingsWindowController::placeFirst() {
    const auto area = screenArea();
    if (!window_ || !area) {
        return;
    }
    // Centred as the tallest page would stand, not the first one shown: a page that makes the
    // window taller later (another tab, more computers' rows) makes it grow downwards, and the
    // tabs stay under the pointer. It moves up only for a page that would run off the screen.
    const auto current = ShellCoordinates::fromQt(QRectF(window_->frameGeometry()));
    const double tallest = std::min(area->height, std::max(current.height, WindowPlacement::tallestContent + chromeHeight()));
    const double top = area->maxY() - std::max(0.0, (area->height - tallest) / 2);
    const presentation::ShellRect placed{area->x + (area->width - current.width) / 2, top - current.height, current.width,
                                         current.height};
    window_->move(ShellCoordinates::toQt(placed).topLeft());
}

void ConnectSettingsWindowController::followScreen() {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (isFollowingScreen_ || !handle) {
        return;
    }
    isFollowingScreen_ = true;
    std::weak_ptr<ConnectSettingsWindowController*> weak = self_;
    QObject::connect(handle, &QWindow::screenChanged, window_, [weak](QScreen*) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->screenChanged();
        }
    });
}

void ConnectSettingsWindowController::screenChanged() {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        return;
    }
    fitWindowToSelectedTab();
}

void ConnectSettingsWindowController::show(std::optional<SettingsTab> tab, QScreen*) {
    if (tab && std::find(tabs_.begin(), tabs_.end(), *tab) != tabs_.end()) {
        select(*tab);
    }
    if (!window_) {
        return;
    }
    // A page that could not be made before (its facade was not there yet) is made now.
    const bool madeNow = !page(selectedTab_) && (display(selectedTab_), page(selectedTab_) != nullptr);
    fitWindowToSelectedTab();
    if (!hasBeenPlaced_) {
        placeFirst();
        hasBeenPlaced_ = true;
    }
    if (options_.activateApp) {
        options_.activateApp();
    }
    bringForward(*window_); // hidden with the program, perhaps
    followScreen();
    if (ConnectSettingsPage* shown = page(selectedTab_)) {
        // Shown, the page's widgets have their style's sizes; a change refits the window.
        shown->measure();
    }
    fitWindowToSelectedTab();
    if (isOnScreen_) {
        if (madeNow) {
            page(selectedTab_)->appeared();
        }
        return;
    }
    isOnScreen_ = true;
    if (ConnectSettingsPage* shown = page(selectedTab_)) {
        shown->appeared();
    }
}

void ConnectSettingsWindowController::close() {
    if (window_ && window_->isVisible()) {
        window_->close();
    } else if (isOnScreen_) {
        windowWillClose();
    }
}

void ConnectSettingsWindowController::windowWillClose() {
    if (!isOnScreen_) {
        return;
    }
    isOnScreen_ = false;
    if (ConnectSettingsPage* shown = page(selectedTab_)) {
        shown->disappeared();
    }
    if (options_.closed) {
        options_.closed();
    }
}

} // namespace ov::ui
