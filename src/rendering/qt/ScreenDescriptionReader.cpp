/*
 * Turns what Qt and XRandR know of a screen into a ScreenDescription, watches for screen changes
 * and gives access to the pointer. describe takes geometry, scale and rate from Qt and asks
 * randrModes for the modes, which outputModes marks as native or not; without a list it derives
 * one mode from Qt's geometry. Description frames count y upwards, while the pointer functions
 * keep Qt's y downwards, so the two must not be mixed.
 */
#include "rendering/qt/ScreenDescriptionReader.h"

#include "rendering/panel/PanelFactsCalculator.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace ov::rendering {

namespace {

// xcb hands out replies allocated with malloc that the caller must free; as a unique_ptr deleter
// this covers each early return and continue below.
struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};

// Top plus height is the edge just past the last row; QRect::bottom() would be one less and shift
// each turned frame by one.
double primaryTop() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? static_cast<double>(primary->geometry().top() + primary->geometry().height()) : 0.0;
}

} // namespace

ViewRect ScreenDescriptionReader::globalFrame(const ViewRect& qtGlobal) {
    // With a primary screen 1080 high at y 0, a rectangle at y 200 and 600 high lands at 1080 -
    // 800 = 280, the height of its lower edge above the primary's bottom.
    return {qtGlobal.x, primaryTop() - (qtGlobal.y + qtGlobal.height), qtGlobal.width, qtGlobal.height};
}

ScreenDescription ScreenDescriptionReader::describe(const QScreen& screen) {
    ScreenDescription description;
    const QRect g = screen.geometry();
    description.frame = globalFrame(ViewRect{static_cast<double>(g.x()), static_cast<double>(g.y()),
                                             static_cast<double>(g.width()), static_cast<double>(g.height())});
    description.backingScale = screen.devicePixelRatio();
    const double scale = description.backingScale;
    if (auto modes = randrModes(screen.name().toStdString(), scale)) {
        description.modes = std::move(*modes);
    } else {
        // Qt's geometry is in scaled units, so pixels are recovered by multiplying: 1920 x 1080 at
        // 1.5 gives 2880 x 1620.
        description.modes = {DisplayModeDescription{
            PixelSize{std::llround(g.width() * scale), std::llround(g.height() * scale)}, PointSize{g.width(), g.height()},
            DisplayModeDescription::nativeModeFlag}};
    }
    description.currentRefreshRate = screen.refreshRate();
    description.physicalWidthInMillimetres = screen.physicalSize().width();
    description.physicalHeightInMillimetres = screen.physicalSize().height();
    return description;
}

std::optional<std::vector<DisplayModeDescription>> ScreenDescriptionReader::randrModes(const std::string& outputName,
                                                                                      double backingScale) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // Written as a negation so that a NaN scale is refused along with zero and negative ones;
    // outputModes divides by it.
    if (c == nullptr || !(backingScale > 0)) {
        return std::nullopt;
    }
    // xcb caches this reply and keeps ownership of it, so unlike the replies below it must not be
    // freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (extension == nullptr || !extension->present) {
        return std::nullopt;
    }
    // The resources as the server has them now, without probing the outputs again (that can take
    // a second on real hardware): a change of modes is announced, and read again then.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) {
        return std::nullopt;
    }
    using Resources = std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, FreeReply>;
    const Resources resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screens.data->root), nullptr));
    if (!resources) {
        return std::nullopt;
    }
    // The arrays read here lie inside the reply, so they are valid only while resources lives.
    const xcb_randr_mode_info_t* modeInfos = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int o = 0; o < outputCount; ++o) {
        using Output = std::unique_ptr<xcb_randr_get_output_info_reply_t, FreeReply>;
        const Output output(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[o], resources->config_timestamp), nullptr));
        if (!output) {
            continue;
        }
        const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get()));
        const int nameLength = xcb_randr_get_output_info_name_length(output.get());
        // The name in the reply has a separate length and no terminating zero, hence the
        // string_view.
        if (std::string_view(name, static_cast<std::size_t>(nameLength)) != outputName) {
            continue;
        }
        // Stays XCB_NONE when the output has no CRTC or the CRTC query fails; no mode is then
        // marked current.
        xcb_randr_mode_t current = XCB_NONE;
        if (output->crtc != XCB_NONE) {
            using Crtc = std::unique_ptr<xcb_randr_get_crtc_info_reply_t, FreeReply>;
            const Crtc crtc(xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
            if (crtc) {
                current = crtc->mode;
            }
        }
        const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.get());
        const int idCount = xcb_randr_get_output_info_modes_length(output.get());
        std::vector<OutputMode> listed;
        // The output lists only mode ids, and their sizes stand in the table shared by all
        // outputs. An id missing from that table is left out.
        for (int i = 0; i < idCount; ++i) {
            for (int m = 0; m < modeCount; ++m) {
                if (modeInfos[m].id != ids[i]) {
                    continue;
                }
                // XRandR puts preferred modes first and gives their count, so with num_preferred
                // at 1 only index 0 is preferred.
                listed.push_back({PixelSize{modeInfos[m].width, modeInfos[m].height}, i < output->num_preferred,
                                  current != XCB_NONE && ids[i] == current});
                break;
            }
        }
        const auto modes = outputModes(listed, backingScale);
        // An empty list is reported as none, so that describe falls back to Qt's geometry.
        if (modes.empty()) {
            return std::nullopt;
        }
        return modes;
    }
    return std::nullopt;
}

std::vector<DisplayModeDescription> ScreenDescriptionReader::outputModes(const std::vector<OutputMode>& modes,
                                                                        double backingScale) {
    const auto preferred = std::find_if(modes.begin(), modes.end(), [](const OutputMode& mode) { return mode.isPreferred; });
    const auto current = std::find_if(modes.begin(), modes.end(), [](const OutputMode& mode) { return mode.isCurrent; });
    // One larger side is enough. Preferred 1280 x 800 with current 1920 x 1080 makes the current
    // mode native; preferred 1920 x 1080 with current 1024 x 768 leaves the preferred one native.
    const bool currentIsLarger = current != modes.end() && preferred != modes.end() &&
                                 (current->pixels.width > preferred->pixels.width ||
                                  current->pixels.height > preferred->pixels.height);
    std::vector<DisplayModeDescription> described;
    described.reserve(modes.size());
    for (auto mode = modes.begin(); mode != modes.end(); ++mode) {
        // Iterators are compared, not sizes, so another mode with the same pixels, perhaps at a
        // different rate, does not become native too.
        const bool native = currentIsLarger ? mode == current : mode->isPreferred;
        // At scale 1.5, 1366 pixels become 910.67 and round to 911 points.
        const PointSize points{std::llround(static_cast<double>(mode->pixels.width) / backingScale),
                               std::llround(static_cast<double>(mode->pixels.height) / backingScale)};
        described.push_back({mode->pixels, points, native ? DisplayModeDescription::nativeModeFlag : 0});
    }
    return described;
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
    // One callback object is shared by all the connections and the event filter, so it lives as
    // long as any of them.
    const auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    const auto watchScreen = [app, shared](QScreen* screen) {
        // With the application as context, a connection ends when either the screen or the
        // application goes, so removed screens need no disconnecting.
        QObject::connect(screen, &QScreen::geometryChanged, app, [shared] { (*shared)(); });
        QObject::connect(screen, &QScreen::refreshRateChanged, app, [shared] { (*shared)(); });
        QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, app, [shared] { (*shared)(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    QObject::connect(app, &QGuiApplication::screenAdded, app, [shared, watchScreen](QScreen* screen) {
        // The new screen is connected before the callback runs, so its later changes are not
        // missed.
        watchScreen(screen);
        (*shared)();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, [shared] { (*shared)(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [shared] { (*shared)(); });
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [shared] { (*shared)(); });
    // A window moved to another screen (the stage's, perhaps) tells only itself: Qt sends the
    // window the event before it announces the change.
    struct WindowScreenWatch final : QObject {
        std::shared_ptr<std::function<void()>> changed;
        WindowScreenWatch(QObject* parent, std::shared_ptr<std::function<void()>> c) : QObject(parent), changed(std::move(c)) {}
        // Installed on the application, this sees events for all its main-thread objects. The
        // window test counts the change for QWindow objects only, and returning false lets each
        // event go on to its receiver.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::ScreenChangeInternal && watched->isWindowType()) {
                (*changed)();
            }
            return false;
        }
    };
    // The application is the parent and deletes the filter with itself.
    app->installEventFilter(new WindowScreenWatch(app, shared));
}

PointerAccess qtPointerAccess() {
    PointerAccess access;
    access.location = [] {
        const QPoint p = QCursor::pos();
        return std::optional<StageVector>(StageVector{static_cast<double>(p.x()), static_cast<double>(p.y())});
    };
    // QCursor takes whole coordinates, so the target is rounded to the nearest one.
    access.warp = [](StageVector to) { QCursor::setPos(static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y))); };
    access.associate = [](bool) {};
    access.screenAt = [](StageVector point) -> std::optional<StageRect> {
        // Floor keeps negative coordinates on their own screen: -0.5 becomes -1, where a plain
        // cast would give 0 and could pick the neighbour.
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
