#include "app/ConnectAppDelegate.h"

#include "app/AppAnalytics.h"
#include "app/ConnectCompositionRoot.h"
#include "app/ConnectEnvironment.h"
#include "app/QuitSignals.h"
#include "platform/logging/SystemLogSink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace ov::app {

namespace {

/// The folder under the user's state folder that holds the log files.
constexpr const char* logFolderName = "orvane";
constexpr const char* logSubsystem = "app.orvane.Orvane";

/// The folder of the running executable, as the kernel names it.
std::filesystem::path executableFolder(const char* fallback) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        self = std::filesystem::absolute(fallback, error);
    }
    return self.parent_path();
}

} // namespace

int runDisplayApplication(int argc, char** argv) {
    // Before any thread exists, so that no thread ever takes these two signals.
    QuitSignals::blockEverywhere();

    auto log = std::make_shared<SystemLogSink>(SystemLogSink::defaultFolder(logFolderName), Role::display, logSubsystem);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const auto manifest = ConnectEnvironment::locate(executableFolder(argc > 0 ? argv[0] : "orvane"));
    auto environment = ConnectEnvironment::load(manifest);
    if (!environment) {
        const auto line = "Orvane cannot start: " + environment.error().description;
        log->error(LogCategory::app, line);
        log->flush();
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    QApplication::setApplicationName(QString::fromStdString(environment->name));
    QApplication::setApplicationVersion(QString::fromStdString(environment->version.description()));
    QGuiApplication::setDesktopFileName(QString::fromStdString(environment->executable));

    const bool headless = QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
    ConnectCompositionRoot::Options options;
    options.headless = headless;
    options.exit = [](int code) { QCoreApplication::exit(code); };
    options.analytics = AppAnalytics::configurationBeside(manifest);
    ConnectCompositionRoot root(std::move(*environment), log, std::move(options));

    QuitSignals quitSignals([&root, &log](int number) {
        if (root.isQuitting()) {
            return;
        }
        log->info(LogCategory::app, fmt::format("asked to quit by signal {}", number));
        root.quitWithoutAsking();
    });

    QTimer::singleShot(0, [&root] { root.launch(); });
    const int code = QApplication::exec();
    // The role has said goodbye and the log is written: the process ends here, as the system ends
    // a quitting application, without unwinding tasks that may still wait on the I/O threads.
    log->flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace ov::app
