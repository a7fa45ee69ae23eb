#include "rendering/qt/ScreenDescriptionReader.h"

#include "rendering/panel/PanelFactsCalculator.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <memory>

namespace ov::rendering {

namespace {

double primaryTop() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? static_cast<double>(primary->geometry().top() + primary->geometry().height()) : 0.0;
}

} // namespace

ViewRect ScreenDescriptionReader::globalFrame(const ViewRect& qtGlobal) {
    return {qtGlobal.x, primaryTop() - (qtGlobal.y + qtGlobal.height), qtGlobal.width, qtGlobal.height};
}

ScreenDescription ScreenDescriptionReader::describe(const QScreen& screen) {
    ScreenDescription description;
    const QRect g = screen.geometry();
    description.frame = globalFrame(ViewRect{static_cast<double>(g.x()), static_cast<double>(g.y()),
                                             static_cast<double>(g.width()), static_cast<double>(g.height())});
    description.backingScale = screen.devicePixelRatio();
    const double scale = description.backingScale;
    description.modes = {DisplayModeDescription{
        PixelSize{std::llround(g.width() * scale), std::llround(g.height() * scale)}, PointSize{g.width(), g.height()},
        DisplayModeDescription::nativeModeFlag}};
    description.currentRefreshRate = screen.refreshRate();
    description.physicalWidthInMillimetres = screen.physicalSize().width();
    description.physicalHeightInMillimetres = screen.physicalSize().height();
    return description;
}

std::optional<std::string> ScreenDescriptionReader::screenID(const QScreen* screen) {
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->name().toStdString();
}

std::optional<PixelSize> mainScreenSurfacePixelSize() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return std::nullopt;
    }
    const ScreenDescription screen = ScreenDescriptionReader::describe(*primary);
    const auto panel = PanelFactsCalculator::panel(screen, screen.frame);
    return panel ? std::optional(panel->surfacePixelSize) : std::nullopt;
}

void watchQtScreens(std::function<void()> changed) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    const auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    const auto watchScreen = [app, shared](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, app, [shared] { (*shared)(); });
        QObject::connect(screen, &QScreen::refreshRateChanged, app, [shared] { (*shared)(); });
        QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, app, [shared] { (*shared)(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    QObject::connect(app, &QGuiApplication::screenAdded, app, [shared, watchScreen](QScreen* screen) {
        watchScreen(screen);
        (*shared)();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, [shared] { (*shared)(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [shared] { (*shared)(); });
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [shared] { (*shared)(); });
}

PointerAccess qtPointerAccess() {
    PointerAccess access;
    access.location = [] {
        const QPoint p = QCursor::pos();
        return std::optional<StageVector>(StageVector{static_cast<double>(p.x()), static_cast<double>(p.y())});
    };
    access.warp = [](StageVector to) { QCursor::setPos(static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y))); };
    access.associate = [](bool) {};
    access.screenAt = [](StageVector point) -> std::optional<StageRect> {
        const QScreen* screen = QGuiApplication::screenAt(QPoint(static_cast<int>(std::floor(point.x)),
                                                                 static_cast<int>(std::floor(point.y))));
        if (screen == nullptr) {
            return std::nullopt;
        }
        const QRect g = screen->geometry();
        return StageRect{static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                         static_cast<double>(g.height())};
    };
    return access;
}

} // namespace ov::rendering
