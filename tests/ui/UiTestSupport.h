#pragma once

#include "presentation/StageFacadeFake.h"
#include "presentation/StageSnapshotBuilders.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "application/services/AppCoordinatorFacade.h"
#include "presentation/quit/QuitOriginMonitor.h"
#include "ui/shell/DisplayShell.h"

#include "OffscreenApp.h"


#include <QImage>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace ov::ui::testing {

/// The heights of the bands of rows of `area` in `image` that hold lettering (any pixel whose grey
/// is above `threshold`), top to bottom: one band a line of text.
inline std::vector<int> letteringBands(const QImage& image, const QRect& area, int threshold = 90) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(rgb.rect());
    std::vector<int> bands;
    int run = 0;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        bool lit = false;
        if (y <= inside.bottom()) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = inside.left(); x <= inside.right() && !lit; ++x) {
                lit = qGray(row[x]) > threshold;
            }
        }
        if (lit) {
            ++run;
        } else if (run > 0) {
            bands.push_back(run);
            run = 0;
        }
    }
    return bands;
}

/// The application's coordinator as the interface sees it; the test publishes its snapshots.
class AppCoordinatorFake final : public AppCoordinatorFacade {
public:
    explicit AppCoordinatorFake(AppCoordinatorSnapshot first = {}) : published(std::move(first)) {}
    const AppCoordinatorSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AppCoordinatorSnapshot> snapshots() const override { return published.publisher(); }
    asio::awaitable<void> prepareToQuit(SessionEndCause) override { co_return; }
    PublishedSnapshot<AppCoordinatorSnapshot> published;
};

/// A display shell over a fake stage facade, with its executors driven by the test.
struct ShellScene {
    ShellScene() {
        offscreenApp();
        shell = DisplayShell::make({facade, origins, {main, step.executor(), clock}, nullptr, [this] { ++settingsOpened; }, {}, {}});
    }
    ~ShellScene() {
        shell->closeStage();
        shell.reset();
        settle();
        offscreenApp().processEvents();
    }
    void settle() {
        while (step.runReady() + main.pump() > 0) {
        }
        offscreenApp().processEvents();
    }
    void send(StageSnapshot snapshot) {
        facade.published.setValue(std::move(snapshot));
        settle();
    }

    StepExecutor step;
    VirtualClock clock{step};
    ManualMainQueue main;
    presentation::testing::StageFacadeFake facade;
    presentation::QuitOriginMonitor origins{{[] { return 0.0; }, {}, {}}};
    int settingsOpened = 0;
    std::shared_ptr<DisplayShell> shell;
};

} // namespace ov::ui::testing
