#include "ui/shell/AppMainMenu.h"

#include "core/concurrency/Task.h"
#include "text/CommonWording.h"
#include "text/MenuWording.h"
#include "ui/kit/WindowFront.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace ov::ui {

namespace {

/// The window with the keyboard when its size can change: a window of fixed size has none to zoom
/// or fill the screen with.
QWidget* sizableActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active->minimumSize() == active->maximumSize()) {
        return nullptr;
    }
    return active;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

/// Sends a standard edit command to the widget with the focus, when it has that slot.
void toFocus(const char* slot) {
    if (QWidget* focus = QApplication::focusWidget()) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

} // namespace

AppMainMenu::AppMainMenu(AboutFacade& about, std::function<void(std::optional<SettingsTab>)> showSettings,
                         std::function<void()> quit, asio::any_io_executor work)
    : about_(about), showSettings_(std::move(showSettings)), quit_(std::move(quit)), work_(std::move(work)) {}

AppMainMenu::~AppMainMenu() { delete menuBar_; }

void AppMainMenu::install() {
    if (menuBar_) {
        return;
    }
    // Hide and the ways back bring the window the person last used in front again.
    followWindowsInUse();
    menuBar_ = new QMenuBar();
    addApplicationMenu();
    addEditMenu();
    addWindowMenu();
    QMenu* help = menuBar_->addMenu(qt(MenuWording::helpTitle()));
    help->addAction(qt(MenuWording::helpItemTitle()), this, [this] {
        spawnTask(work_, [&about = about_]() -> asio::awaitable<void> { co_await about.openWebsite(); }).release();
    });

    // Every ordinary window of the program (the stage's, the settings, the onboarding) answers the
    // shortcuts: a window gets them when it first takes the keyboard, before its first key arrives.
    // Dialogs and menus keep their own keys.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus == nullptr || focus->type() != Qt::Window) {
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == focus) {
                installOn(*top);
                return;
            }
        }
    });
    if (QWidget* active = QApplication::activeWindow(); active && active->windowType() == Qt::Window) {
        installOn(*active);
    }

    updates_ = about_.snapshots().subscribe([this](const AboutSnapshot& snapshot) {
        const bool hidden = snapshot.update.kind() == UpdateStatus::Kind::disabled;
        if (checkForUpdates_->isVisible() == hidden) {
            checkForUpdates_->setVisible(!hidden);
        }
    });
}

void AppMainMenu::addApplicationMenu() {
    appMenu_ = menuBar_->addMenu(qt(CommonWording::appName()));
    appMenu_->addAction(qt(MenuWording::aboutTitle()), this, [this] {
        if (showSettings_) {
            showSettings_(SettingsTab::about);
        }
    });
    checkForUpdates_ = appMenu_->addAction(qt(MenuWording::checkForUpdatesTitle()), this, [this] {
        spawnTask(work_, [&about = about_]() -> asio::awaitable<void> { co_await about.checkForUpdates(); }).release();
    });
    appMenu_->addSeparator();
    settings_ = appMenu_->addAction(qt(MenuWording::settingsTitle()), this, [this] {
        if (showSettings_) {
            showSettings_(std::nullopt);
        }
    });
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    appMenu_->addSeparator();
    appMenu_->addAction(qt(MenuWording::hideTitle()), this, [] { hideAll(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    appMenu_->addAction(qt(MenuWording::showAllTitle()), this, [] { showAll(); });
    appMenu_->addSeparator();
    QAction* quit = appMenu_->addAction(qt(MenuWording::quitTitle()), this, [this] {
        if (quit_) {
            quit_();
        }
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

}

void AppMainMenu::addEditMenu() {
    QMenu* edit = menuBar_->addMenu(qt(MenuWording::editTitle()));
    edit->addAction(qt(MenuWording::undoTitle()), this, [] { toFocus("undo"); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addAction(qt(MenuWording::redoTitle()), this, [] { toFocus("redo"); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    edit->addAction(qt(MenuWording::cutTitle()), this, [] { toFocus("cut"); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    edit->addAction(qt(MenuWording::copyTitle()), this, [] { toFocus("copy"); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    edit->addAction(qt(MenuWording::pasteTitle()), this, [] { toFocus("paste"); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addAction(qt(MenuWording::deleteTitle()), this, [] { toFocus("del"); });
    edit->addAction(qt(MenuWording::selectAllTitle()), this, [] { toFocus("selectAll"); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));

}

void AppMainMenu::addWindowMenu() {
    QMenu* window = menuBar_->addMenu(qt(MenuWording::windowTitle()));
    // As a panel's button minimises: the window manager keeps a full-screen stage's state for when
    // it comes back (Qt's own minimise takes full screen off around the request).
    window->addAction(qt(MenuWording::minimizeTitle()), this, [] {
        if (QWidget* active = QApplication::activeWindow()) {
            minimise(*active);
        }
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Zoom and full screen change the size of the window with the keyboard; a window of one size
    // (the settings, the onboarding) keeps it.
    window->addAction(qt(MenuWording::zoomTitle()), this, [] {
        if (QWidget* active = sizableActiveWindow()) {
            active->isMaximized() ? active->showNormal() : active->showMaximized();
        }
    });
    window->addSeparator();
    fullScreen_ = window->addAction(qt(MenuWording::enterFullScreenTitle()), this, [] {
        if (QWidget* active = sizableActiveWindow()) {
            active->isFullScreen() ? active->showNormal() : active->showFullScreen();
        }
    });
    // Ctrl+Shift+F, and F11, which every program of this desktop toggles full screen with (Meta
    // belongs to the desktop itself).
    fullScreen_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QKeySequence(Qt::Key_F11)});
    QObject::connect(window, &QMenu::aboutToShow, this, [this] { refreshFullScreenTitle(); });
    window->addSeparator();
    window->addAction(qt(MenuWording::bringAllToFrontTitle()), this, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                top->raise();
            }
        }
    });

}

void AppMainMenu::refreshFullScreenTitle() {
    const QWidget* active = QApplication::activeWindow();
    fullScreen_->setText(qt(active && active->isFullScreen() ? MenuWording::exitFullScreenTitle()
                                                             : MenuWording::enterFullScreenTitle()));
}

void AppMainMenu::offerLogOut(std::function<bool()> isEnabled, std::function<void()> perform) {
    if (logOut_ || !appMenu_) {
        return;
    }
    const auto actions = appMenu_->actions();
    const QString settingsTitle = qt(MenuWording::settingsTitle());
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->text() != settingsTitle) {
            continue;
        }
        QAction* before = i + 1 < actions.size() ? actions[i + 1] : nullptr;
        logOut_ = new QAction(qt(MenuWording::logOutToUseThisComputerTitle()), appMenu_);
        logOut_->setVisible(false);
        logOutEnabled_ = std::move(isEnabled);
        QObject::connect(logOut_, &QAction::triggered, this, [this, perform] {
            if ((!logOutEnabled_ || logOutEnabled_()) && perform) {
                perform();
            }
        });
        QObject::connect(appMenu_, &QMenu::aboutToShow, this, [this] {
            logOut_->setEnabled(!logOutEnabled_ || logOutEnabled_());
        });
        appMenu_->insertAction(before, logOut_);
        return;
    }
}

void AppMainMenu::showsLogOut(bool shows) {
    if (logOut_) {
        logOut_->setVisible(shows);
    }
}

void AppMainMenu::hideAll() {
    // A Linux desktop lets a program hide only its own windows: hiding minimises them and showing
    // brings them back as they were; there is no hiding the other programs' windows from here.
    hideProgram();
}

void AppMainMenu::showAll() { bringProgramBack(nullptr); }

void AppMainMenu::offerContextMenuOn(QWidget& window) {
    if (!appMenu_ || window.contextMenuPolicy() == Qt::CustomContextMenu) {
        return;
    }
    // A right click that reaches the program arrives here once no widget under the pointer took it;
    // one the keyboard-and-mouse forwarder gives a computer never does.
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, this, [this, &window](const QPoint& at) {
        appMenu_->popup(window.mapToGlobal(at));
    });
}

void AppMainMenu::installOn(QWidget& window) {
    if (!menuBar_) {
        return;
    }
    for (QAction* top : menuBar_->actions()) {
        if (QMenu* menu = top->menu()) {
            for (QAction* action : menu->actions()) {
                if (!action->shortcut().isEmpty() && !window.actions().contains(action)) {
                    window.addAction(action);
                }
            }
        }
    }
}

} // namespace ov::ui
