#pragma once

// One X server for the whole suite (Xvfb), the program's Qt application on it, and the other
// client that copies and pastes: xclip, run as its own process with the server in DISPLAY.

#include "app/pasteboard/QtPasteboard.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/support/XvfbScreen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

extern char** environ;

namespace ov::testing::pasteboard {

/// The suite's X server and Qt application, made on first use; none when Xvfb or xclip is missing.
inline std::optional<std::string> screenProblem() {
    static std::optional<std::string> problem = []() -> std::optional<std::string> {
        static xvfbtest::VirtualScreen screen;
        const std::string xvfb = xvfbtest::onPath("Xvfb");
        if (xvfb.empty() || xvfbtest::onPath("xclip").empty()) {
            return "Xvfb or xclip is not installed (packages xvfb and xclip)";
        }
        if (!screen.start(xvfb)) {
            return "Xvfb did not start";
        }
        setenv("DISPLAY", screen.display().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "app_pasteboard_integration_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        return std::nullopt;
    }();
    return problem;
}

/// Runs the main thread's two loops, Qt's and the test's executor, for a moment.
inline void turn(StepExecutor& steps) {
    steps.runReady();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    steps.runReady();
}

/// Runs `make()`'s coroutine on `steps` while Qt's loop turns, until it ends (at most 10 s).
template <class T, class Make>
std::optional<T> awaitOnMain(StepExecutor& steps, Make make) {
    std::optional<T> result;
    auto task = spawnTask(steps.executor(), [&]() -> asio::awaitable<void> { result = co_await make(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        turn(steps);
    }
    return result;
}

/// xclip as the other program on the desktop.
class Xclip {
public:
    Xclip() = default;
    Xclip(const Xclip&) = delete;
    Xclip& operator=(const Xclip&) = delete;
    ~Xclip() { stopOwning(); }

    /// Copies `bytes` as `type`: xclip takes the clipboard and serves it until another program
    /// takes it or the test ends.
    void copy(const std::vector<std::uint8_t>& bytes, const std::string& type) {
        stopOwning();
        copied_ = scratch("copied");
        FILE* out = std::fopen(copied_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        owner_ = spawn({"xclip", "-selection", "clipboard", "-quiet", "-t", type, "-i", copied_}, nullptr);
    }

    /// Pastes the clipboard as `type`, turning the main loops meanwhile (this program may own it).
    std::optional<std::vector<std::uint8_t>> paste(StepExecutor& steps, const std::string& type) {
        int output = -1;
        const pid_t pid = spawn({"xclip", "-selection", "clipboard", "-o", "-t", type}, &output);
        std::vector<std::uint8_t> bytes;
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::uint8_t chunk[65'536];
            const ssize_t got = ::read(output, chunk, sizeof chunk);
            if (got > 0) {
                bytes.insert(bytes.end(), chunk, chunk + got);
                continue;
            }
            if (got == 0 && waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            turn(steps);
        }
        ::close(output);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::optional(bytes) : std::nullopt;
    }

private:
    static std::string scratch(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/ov-pasteboard-" + std::to_string(getpid()) + "-" + name;
    }

    static pid_t spawn(std::vector<std::string> args, int* output) {
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int ends[2] = {-1, -1};
        if (output != nullptr && pipe2(ends, O_CLOEXEC) == 0) {
            // Only this end waits for nothing; xclip's end blocks, so it never drops what it writes.
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
            posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
            *output = ends[0];
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (ends[1] >= 0) {
            ::close(ends[1]);
        }
        return pid;
    }

    void stopOwning() {
        if (owner_ > 0) {
            kill(owner_, SIGTERM);
            waitpid(owner_, nullptr, 0);
            owner_ = -1;
        }
        // xclip may read the file until it stops serving, so it goes only once xclip has ended.
        if (!copied_.empty()) {
            std::remove(copied_.c_str());
            copied_.clear();
        }
    }

    pid_t owner_ = -1;
    std::string copied_;
};

/// The adapter on the suite's X server, with xclip beside it; skips without a screen.
class DesktopClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto problem = screenProblem()) {
            GTEST_SKIP() << *problem << ": the clipboard on an X desktop is not checked";
        }
        pasteboard = std::make_unique<app::QtPasteboard>(app::QtPasteboard::Selection::clipboard, main, log);
    }

    std::int64_t changeCount() {
        return awaitOnMain<std::int64_t>(steps, [&] { return pasteboard->changeCount(); }).value_or(-1);
    }
    PasteboardRead read() {
        return awaitOnMain<PasteboardRead>(steps, [&] { return pasteboard->read(); }).value_or(PasteboardRead{});
    }
    std::optional<std::vector<std::uint8_t>> picture(ClipboardPictureFormat format, bool downscaled) {
        return awaitOnMain<std::optional<std::vector<std::uint8_t>>>(
                   steps, [&] { return pasteboard->pictureBytes(format, downscaled); })
            .value_or(std::nullopt);
    }
    std::int64_t write(ClipboardItem item) {
        return awaitOnMain<std::int64_t>(steps, [&] { return pasteboard->write(item); }).value_or(-1);
    }
    /// What a read must show for a copy to have arrived.
    using Arrival = std::function<bool(const PasteboardRead&)>;
    /// Any content at all.
    static bool holdsAnything(const PasteboardRead& read) {
        return !std::holds_alternative<PasteboardRead::Nothing>(read.value);
    }
    /// Holdings that `look` finds right.
    template <class Look>
    static Arrival holdings(Look look) {
        return [look](const PasteboardRead& read) {
            const auto* held = std::get_if<PasteboardRead::Holdings>(&read.value);
            return held != nullptr && look(held->holdings);
        };
    }
    static Arrival holdingText(std::string text) {
        return holdings([text](const ClipboardHoldings& h) { return h.text == text; });
    }
    static Arrival holdingPictures(std::set<ClipboardPictureFormat> formats) {
        return holdings([formats](const ClipboardHoldings& h) { return h.pictures == formats; });
    }

    /// Copies with xclip and waits until the counter has seen it and a read shows what `arrived`
    /// looks for: xclip answers for its targets a moment after it starts, and a read before then
    /// shows the clipboard as it was. The wait ends at a deadline; the test's own check then says
    /// what was read instead.
    void copyWithXclip(const std::vector<std::uint8_t>& bytes, const std::string& type,
                       const Arrival& arrived = holdsAnything) {
        const std::int64_t before = changeCount();
        xclip.copy(bytes, type);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (changeCount() == before && std::chrono::steady_clock::now() < deadline) {
            turn(steps);
        }
        while (!arrived(read()) && std::chrono::steady_clock::now() < deadline) {
            turn(steps);
        }
    }
    ClipboardHoldings holdings() {
        const auto got = read();
        const auto* holdings = std::get_if<PasteboardRead::Holdings>(&got.value);
        return holdings ? holdings->holdings : ClipboardHoldings{};
    }

    StepExecutor steps;
    rendering::QtMainScheduler main;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::unique_ptr<app::QtPasteboard> pasteboard;
    Xclip xclip;
};

} // namespace ov::testing::pasteboard
