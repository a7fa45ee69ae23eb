// What the running program offers computers in its greeting, read from real connections by the
// test computer, against what this machine has (a sound server, an X server with XTest, files
// shared or not); and what a computer that shares power gets: its request to sleep the screens
// turns the monitor off through the X server's power management (DPMS, played in front of Xvfb by
// a small proxy, since Xvfb has none), its wake call lights it again, it is told this machine's
// hardware addresses and wake port; and its request to close the program ends it with a goodbye
// to every computer. Power management a person had turned off is off again once the screens light,
// or once the program ends while they sleep; one the person had on stays on. A computer that asks
// for light and then for sleep within a second gets screens that stay dark, as the proxy's journal
// of every power request shows. Under plain Xvfb the sleep request fails, said once in the log.
// Only this machine's own power supplies decide whether it stays awake while it waits for
// computers: a wireless mouse's battery does not put a desktop on battery.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ProgramOnSoundServer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>

namespace ov::program_power_test {
namespace {

using namespace std::chrono_literals;

/// The feature list the test computer printed from the display's greeting.
std::string featuresLine(const std::string& output) {
    const std::string label = "the display's features:";
    const auto at = output.find(label);
    if (at == std::string::npos) {
        return {};
    }
    return output.substr(at + label.size(), output.find('\n', at) - at - label.size());
}

/// The greeting's features this machine offers, in the greeting's order, by what it has: every
/// service is made here but sound and the microphone (with a sound server) and desktop control
/// (with an X server that has XTest); the secure screen is always offered. Remote screens and the
/// clipboard are never offered.
std::string offeredHere(bool soundServer, bool xtest) {
    std::string features;
    const auto add = [&features](bool offered, const char* feature) {
        if (offered) {
            features += std::string(" ") + feature;
        }
    };
    add(soundServer, "sound");
    add(soundServer, "microphone");
    add(true, "camera");
    add(true, "power");
    add(true, "files");
    add(true, "pictureInPicture");
    add(xtest, "desktopControl");
    add(true, "keyboardMouse");
    add(true, "secureScreen");
    add(soundServer, "opusSound");
    add(true, "computerWake");
    add(true, "closeApp");
    return features;
}

/// Waits up to `timeout` until `process` wrote `text`.
bool waitForOutput(const sandbox::ChildProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (process.output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

/// Sets the files switch in the program's profile (written before).
void shareFiles(const e2e::ProgramRun& program, bool shares) {
    const auto profile = program.folder() / "config" / "orvane" / "app.orvane.Orvane.json";
    std::stringstream text;
    text << std::ifstream(profile).rdbuf();
    auto document = nlohmann::json::parse(text.str());
    document["setting.files.sharesWithComputers"] = shares;
    std::ofstream(profile) << document.dump();
}

/// What `command` printed on its standard output.
std::string outputOf(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            text += chunk;
        }
        ::pclose(pipe);
    }
    return text;
}

/// The hardware addresses of this machine's Ethernet links that are up, as the kernel's links in
/// this network namespace name them (sysfs would show another namespace's).
std::vector<std::string> hardwareAddresses() {
    std::vector<std::string> addresses;
    std::istringstream lines(outputOf("ip -o link show up"));
    const std::string label = "link/ether ";
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find(label); at != std::string::npos && line.find("state UP") != std::string::npos) {
            addresses.push_back(line.substr(at + label.size(), 17));
        }
    }
    return addresses;
}

/// Starts the program with the files switch as given and returns the features a greeting read.
class GreetingOffscreen : public e2e::ProgramOnLink {
protected:
    GreetingOffscreen() : ProgramOnLink("offers-offscreen") {}

    std::string greetingWithFiles(bool files) {
        startLink();
        program->writeReturningProfile();
        shareFiles(*program, files);
        startAdvertised();
        startComputer({"--sealed", "--greet"}, "offers-offscreen.out");
        if (!computer->waitFor(30s)) {
            return "the test computer did not end";
        }
        return featuresLine(computer->output());
    }
};

TEST_F(GreetingOffscreen, WithoutSoundServerOrXTestTheRestIsOfferedWithFilesShared) {
    EXPECT_EQ(greetingWithFiles(true), offeredHere(false, false));
}

TEST_F(GreetingOffscreen, FilesAreOfferedWhileTheirSharingIsOffToo) {
    // The sharing switch decides what a files connection is let see, not whether files are offered.
    EXPECT_EQ(greetingWithFiles(false), offeredHere(false, false));
}

/// The program with a power-supply tree of the test's own in place of this machine's: it runs in a
/// mount namespace of its own in which the tree is mounted over /sys/class/power_supply, so the
/// supplies can be written and changed while it runs. Skipped without root or mount namespaces.
class PowerSourceOffscreen : public e2e::ProgramOnLink {
protected:
    PowerSourceOffscreen() : ProgramOnLink("power-source") {}

    /// One supply's attribute, written (or rewritten) in the tree.
    void writeSupply(const std::string& supply, const std::string& attribute, const std::string& value) const {
        std::filesystem::create_directories(supplies_ / supply);
        std::ofstream(supplies_ / supply / attribute) << value << "\n";
    }

    /// Starts the link and the program on the tree, advertised.
    void startOnTheTree() {
        if (outputOf("unshare --mount --propagation private sh -c 'mount --bind /tmp /mnt && echo ok' 2>&1") !=
            "ok\n") {
            GTEST_SKIP() << "no mount namespace can be made here (root and unshare are needed)";
        }
        startLink();
        const auto folder = std::filesystem::path(sandbox::Layout::root) / "power-source";
        const auto wrapper = std::filesystem::path(sandbox::Layout::root) / "orvane-on-the-power-source-tree";
        std::ofstream(wrapper) << "#!/bin/sh\n"
                               << "exec unshare --mount --propagation private sh -c "
                                  "'mount --bind \"$0\" /sys/class/power_supply && exec \"$@\"' '"
                               << supplies_.string() << "' '" << ORVANE_PROGRAM << "' \"$@\"\n";
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
        program = std::make_unique<e2e::ProgramRun>(folder, wrapper.string(), display.busAddress());
        program->writeReturningProfile();
        startAdvertised();
    }

    static constexpr const char* holds = "waiting for Computers: this display stays awake, its panel may sleep";
    std::filesystem::path supplies_ = std::filesystem::path(sandbox::Layout::root) / "power-source-supplies";
};

TEST_F(PowerSourceOffscreen, AWirelessMousesBatteryLeavesTheMachineOnExternalPowerAndAwakeWhileWaiting) {
    std::filesystem::remove_all(supplies_);
    writeSupply("hidpp_battery_0", "type", "Battery");
    writeSupply("hidpp_battery_0", "scope", "Device");
    writeSupply("hidpp_battery_0", "status", "Discharging");
    startOnTheTree();
    if (IsSkipped() || HasFailure()) {
        return;
    }
    EXPECT_TRUE(program->waitForLog(holds, 20s)) << "no awake hold was taken while waiting";
    EXPECT_EQ(program->log().find("Power source: battery"), std::string::npos);
}

TEST_F(PowerSourceOffscreen, ALaptopOnItsBatteryHoldsNothingUntilItIsPluggedIn) {
    std::filesystem::remove_all(supplies_);
    writeSupply("BAT0", "type", "Battery");
    writeSupply("BAT0", "scope", "System");
    writeSupply("BAT0", "status", "Discharging");
    writeSupply("AC", "type", "Mains");
    writeSupply("AC", "online", "0");
    startOnTheTree();
    if (IsSkipped() || HasFailure()) {
        return;
    }
    // Open to computers on battery: no hold is taken.
    ASSERT_TRUE(program->waitForLog("Advertisement: registered("));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(program->log().find(holds), std::string::npos) << "an awake hold was taken on battery";

    // Plugged in: the next reading (every 10 s) says so and the display stays awake while it waits.
    writeSupply("AC", "online", "1");
    writeSupply("BAT0", "status", "Charging");
    EXPECT_TRUE(program->waitForLog("Power source: external", 40s));
    EXPECT_TRUE(program->waitForLog(holds, 20s)) << "no awake hold was taken on mains power";

    // Unplugged again: the hold ends.
    writeSupply("AC", "online", "0");
    EXPECT_TRUE(program->waitForLog("Power source: battery", 40s));
    EXPECT_TRUE(program->waitForLog("the waiting activity ends", 20s));
}

class GreetingOnSoundServer : public e2e::ProgramOnSoundServer {
protected:
    GreetingOnSoundServer() : ProgramOnSoundServer("offers-sound", "the offers with sound are not read") {}
};

TEST_F(GreetingOnSoundServer, SoundAndTheMicrophoneAreOfferedWithASoundServer) {
    program->writeReturningProfile();
    shareFiles(*program, true);
    startAdvertised();
    startComputer({"--sealed", "--greet"}, "offers-sound.out");
    ASSERT_TRUE(computer->waitFor(30s)) << "the test computer did not end";
    EXPECT_EQ(featuresLine(computer->output()), offeredHere(true, false));
}

/// The program on Xvfb without a window manager; with `dpms`, through the proxy that plays DPMS.
class PowerOnScreen : public e2e::ProgramOnScreen {
protected:
    PowerOnScreen() : ProgramOnScreen("power", "1280x800x24") { withWindowManager = false; }

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped()) {
            return;
        }
        xset_ = sandbox::findProgram("xset");
        python_ = sandbox::findProgram("python3");
        if (xset_.empty() || python_.empty()) {
            GTEST_SKIP() << "xset or python3 is missing (packages x11-xserver-utils, python3): the screens' power is "
                            "not read";
        }
        program->writeReturningProfile();
    }
    void TearDown() override {
        ProgramOnScreen::TearDown();
        if (HasFailure() && proxy_) {
            std::cerr << "DPMS proxy:\n" << proxy_->output();
        }
        proxy_.reset();
    }

    /// Starts the proxy in front of the screen and shows the program there.
    void throughDpmsProxy() {
        sandbox::SpawnOptions options;
        options.arguments = {python_, ORVANE_DPMS_PROXY, screen.display()};
        options.outputPath = std::string(sandbox::Layout::root) + "/dpms-proxy.out";
        // An earlier test's proxy named its display there: this one's is waited for.
        std::filesystem::remove(options.outputPath);
        proxy_ = std::make_unique<sandbox::ChildProcess>(options);
        ASSERT_TRUE(waitForOutput(*proxy_, "\n", 10s)) << "the DPMS proxy did not start: " << proxy_->output();
        proxyDisplay_ = ":" + proxy_->output().substr(0, proxy_->output().find('\n'));
        program->showOn(proxyDisplay_);
    }

    /// What `xset q` says after `label` on its line, read through the proxy; "unknown" without it.
    std::string xsetReads(const std::string& label) const {
        const std::string text = outputOf(xset_ + " -display " + proxyDisplay_ + " q");
        const auto at = text.find(label);
        return at == std::string::npos ? std::string("unknown")
                                       : text.substr(at + label.size(), text.find('\n', at) - at - label.size());
    }
    bool xsetBecomes(const std::string& label, const std::string& value, std::chrono::milliseconds timeout) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (xsetReads(label) != value) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }

    /// "On" or "Off" (or another level): the monitor as `xset q` reads it.
    std::string monitor() const { return xsetReads("Monitor is "); }
    bool monitorBecomes(const std::string& level, std::chrono::milliseconds timeout) const {
        return xsetBecomes("Monitor is ", level, timeout);
    }
    /// "Enabled" or "Disabled": the display power management setting as `xset q` reads it.
    std::string powerManagement() const { return xsetReads("DPMS is "); }
    bool powerManagementBecomes(const std::string& setting, std::chrono::milliseconds timeout) const {
        return xsetBecomes("DPMS is ", setting, timeout);
    }
    /// Turns display power management off, as a person does with `xset -dpms`.
    void turnPowerManagementOff() const { outputOf(xset_ + " -display " + proxyDisplay_ + " -dpms"); }

    /// One line of the proxy's journal: when (its monotonic clock) and what a client asked.
    struct Asked {
        double at;
        std::string what;
    };
    /// The proxy's journal so far.
    std::vector<Asked> journal() const {
        std::vector<Asked> lines;
        std::istringstream text(proxy_ ? proxy_->output() : std::string());
        for (std::string line; std::getline(text, line);) {
            std::istringstream fields(line);
            std::string word;
            Asked asked{};
            if (fields >> word >> asked.at && word == "dpms" && std::getline(fields >> std::ws, asked.what)) {
                lines.push_back(asked);
            }
        }
        return lines;
    }
    static std::string shown(const std::vector<Asked>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += fmt::format("  {:.3f} {}\n", line.at, line.what);
        }
        return text;
    }

    /// A computer that wakes, sleeps and wakes again and asks for sleep at once after (the light its
    /// second wake asks for is kept for a second later): the screens go dark and stay dark for 4 s,
    /// and power management the person had off is not given back, until its wake call lights them.
    void sleepsRightAfterLight(bool powerManagementOn) {
        throughDpmsProxy();
        startAdvertised();
        ASSERT_TRUE(monitorBecomes("On", 15s)) << "xset does not read the proxy's power management: " << monitor();
        if (!powerManagementOn) {
            turnPowerManagementOff();
            ASSERT_TRUE(powerManagementBecomes("Disabled", 10s)) << powerManagement();
        }
        // The computer listens long after its request, so that its wake call comes well after the
        // 4 s watched below even where the screens go dark late on a loaded machine.
        startComputer(
            {"--sealed", "--greet", "--power", "--wake-before-sleep", "--ask-sleep", "20", "--wake-call", "8"},
            powerManagementOn ? "power-light-sleep-on-computer.out" : "power-light-sleep-off-computer.out");
        ASSERT_TRUE(waitForOutput(*computer, "asked the display to sleep its screens", 30s)) << computer->output();
        ASSERT_TRUE(monitorBecomes("Off", 15s)) << "the monitor stayed " << monitor() << "\n" << shown(journal());
        EXPECT_TRUE(program->waitForLog("a Computer asked this display to sleep: screensSlept", 15s));
        const auto dark = journal();
        const auto off = std::ranges::find_if(dark, [](const Asked& line) { return line.what.ends_with("-> Off"); });
        ASSERT_NE(off, dark.end()) << shown(dark);
        const double sleptAt = off->at;
        // The proxy's clock is this machine's monotonic clock, which the steady clock reads too.
        const auto monotonicNow = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
        while (monotonicNow() < sleptAt + 4.2) {
            EXPECT_EQ(monitor(), "Off") << shown(journal());
            if (HasFailure()) {
                break;
            }
            std::this_thread::sleep_for(250ms);
        }
        for (const auto& line : journal()) {
            if (line.at > sleptAt && line.at <= sleptAt + 4) {
                EXPECT_FALSE(line.what.ends_with("-> On") || line.what.starts_with("ForceLevel(On)") ||
                             line.what.starts_with("Disable") || line.what.starts_with("ResetScreenSaver"))
                    << "asked " << line.what << " " << line.at - sleptAt << " s after the sleep:\n"
                    << shown(journal());
            }
        }
        EXPECT_EQ(powerManagement(), "Enabled") << "power management was given back while the screens slept";
        std::cout << "DPMS journal around the sleep:\n" << shown(journal());

        ASSERT_TRUE(waitForOutput(*computer, "sent a wake call to port ", 40s)) << computer->output();
        EXPECT_TRUE(program->waitForLog("a wake call from a Computer this display waits for: the screens wake", 15s));
        if (powerManagementOn) {
            EXPECT_TRUE(monitorBecomes("On", 20s)) << "the wake call did not light the screens";
        } else {
            EXPECT_TRUE(powerManagementBecomes("Disabled", 20s)) << "power management stayed " << powerManagement();
        }
        std::cout << "DPMS journal after the wake call:\n" << shown(journal());
    }

    std::string proxyDisplay_;

private:
    std::string xset_;
    std::string python_;
    std::unique_ptr<sandbox::ChildProcess> proxy_;
};

TEST_F(PowerOnScreen, APowerSharingComputerSleepsTheScreensWakesThemAndClosesTheProgram) {
    throughDpmsProxy();
    startAdvertised();
    // On a loaded machine the proxy may take a while to answer a client beside the program.
    ASSERT_TRUE(monitorBecomes("On", 15s)) << "xset does not read the proxy's power management: " << monitor();
    startComputer({"--sealed", "--greet", "--power", "--close-app", "--ask-sleep", "6", "--wake-call", "20"},
                  "power-computer.out");
    ASSERT_TRUE(waitForOutput(*computer, "the display's features:", 30s)) << "no greeting";
    EXPECT_EQ(featuresLine(computer->output()), offeredHere(false, true));

    ASSERT_TRUE(waitForOutput(*computer, "the display's wake addresses:", 30s)) << "no wake addresses were stated";
    const auto output = computer->output();
    const auto told = output.substr(output.find("the display's wake addresses:"));
    const auto addresses = hardwareAddresses();
    ASSERT_FALSE(addresses.empty());
    for (const auto& address : addresses) {
        EXPECT_NE(told.find(address), std::string::npos) << address << " was not told: " << told;
    }
    EXPECT_EQ(told.find("wake port none"), std::string::npos) << told;

    ASSERT_TRUE(waitForOutput(*computer, "asked the display to sleep its screens", 30s));
    EXPECT_TRUE(monitorBecomes("Off", 20s)) << "the monitor stayed " << monitor();
    EXPECT_TRUE(program->waitForLog("a Computer asked this display to sleep: screensSlept", 15s));
    // Nothing else lights the screens while the computer sleeps: the monitor stays off.
    std::this_thread::sleep_for(3s);
    // Stays off: a reading the loaded proxy could not give is no light.
    EXPECT_NE(monitor(), "On");

    ASSERT_TRUE(waitForOutput(*computer, "sent a wake call to port ", 40s)) << computer->output();
    EXPECT_TRUE(monitorBecomes("On", 20s)) << "the wake call did not light the screens";
    EXPECT_TRUE(program->waitForLog("a wake call from a Computer this display waits for: the screens wake", 15s));
    // The program lit the screens itself: that is no person at this machine, whom the computers
    // would be asked to wake for.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(program->log().find("is asked to wake"), std::string::npos) << program->log();

    // A second computer, which does not share power, is told no wake addresses; when the first
    // closes the program, both are told goodbye.
    sandbox::ChildProcess other(sandbox::avahiTool(
        peer, {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--sealed", "--greet", "--until-goodbye"},
        std::string(sandbox::Layout::root) + "/power-other-computer.out"));
    ASSERT_TRUE(waitForOutput(other, "the display's features:", 20s)) << other.output();
    // The computer listens 20 s after its wake call before it asks; a loaded machine adds to that.
    ASSERT_TRUE(waitForOutput(*computer, "asked the display to close its program", 120s)) << computer->output();
    const auto status = program->waitForEnd(30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    ASSERT_TRUE(computer->waitFor(20s));
    ASSERT_TRUE(other.waitFor(20s));
    EXPECT_NE(computer->output().find("received goodbye: quit"), std::string::npos) << computer->output();
    EXPECT_NE(other.output().find("received goodbye: quit"), std::string::npos) << other.output();
    EXPECT_EQ(other.output().find("wake addresses"), std::string::npos) << other.output();
    const auto log = program->log();
    EXPECT_NE(log.find(" closes this app on "), std::string::npos) << log;
    EXPECT_NE(log.find("said goodbye to 2 computers before quitting"), std::string::npos) << log;
}

// The X server forces the screens off only with power management on: a person who had it off
// finds it off again once the screens light, and when the program ends while they sleep, so that
// this machine's own time-outs do not blank the screen from then on.
TEST_F(PowerOnScreen, PowerManagementThePersonHadOffIsOffAgainOnceTheScreensLight) {
    throughDpmsProxy();
    startAdvertised();
    ASSERT_TRUE(monitorBecomes("On", 15s)) << "xset does not read the proxy's power management: " << monitor();
    turnPowerManagementOff();
    ASSERT_TRUE(powerManagementBecomes("Disabled", 10s)) << powerManagement();
    startComputer({"--sealed", "--greet", "--power", "--ask-sleep", "6", "--wake-call", "10"}, "power-off-computer.out");
    ASSERT_TRUE(waitForOutput(*computer, "asked the display to sleep its screens", 30s)) << computer->output();
    ASSERT_TRUE(monitorBecomes("Off", 20s)) << "the monitor stayed " << monitor();
    // Sleeping: only power management forces the monitor off.
    EXPECT_EQ(powerManagement(), "Enabled");

    // Power management off, the monitor is on (`xset` then tells no monitor level).
    ASSERT_TRUE(waitForOutput(*computer, "sent a wake call to port ", 40s)) << computer->output();
    EXPECT_TRUE(program->waitForLog("a wake call from a Computer this display waits for: the screens wake", 15s));
    EXPECT_TRUE(powerManagementBecomes("Disabled", 20s)) << "power management stayed " << powerManagement();
    EXPECT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
    // Nothing turns it on again behind the person's back.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(powerManagement(), "Disabled");
}

TEST_F(PowerOnScreen, AProgramEndedWhileTheScreensSleepLeavesPowerManagementAsThePersonHadIt) {
    throughDpmsProxy();
    startAdvertised();
    ASSERT_TRUE(monitorBecomes("On", 15s)) << "xset does not read the proxy's power management: " << monitor();
    turnPowerManagementOff();
    ASSERT_TRUE(powerManagementBecomes("Disabled", 10s)) << powerManagement();
    startComputer({"--sealed", "--greet", "--power", "--ask-sleep", "120"}, "power-end-computer.out");
    ASSERT_TRUE(waitForOutput(*computer, "asked the display to sleep its screens", 30s)) << computer->output();
    ASSERT_TRUE(monitorBecomes("Off", 20s)) << "the monitor stayed " << monitor();
    ASSERT_EQ(powerManagement(), "Enabled");

    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(30s);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_EQ(powerManagement(), "Disabled");
}

// A person who keeps power management on keeps it on: the program leaves the setting alone.
TEST_F(PowerOnScreen, PowerManagementThePersonHadOnStaysOn) {
    throughDpmsProxy();
    startAdvertised();
    ASSERT_TRUE(monitorBecomes("On", 15s)) << "xset does not read the proxy's power management: " << monitor();
    ASSERT_EQ(powerManagement(), "Enabled");
    startComputer({"--sealed", "--greet", "--power", "--ask-sleep", "4", "--wake-call", "4"}, "power-on-computer.out");
    ASSERT_TRUE(waitForOutput(*computer, "asked the display to sleep its screens", 30s)) << computer->output();
    ASSERT_TRUE(monitorBecomes("Off", 20s)) << "the monitor stayed " << monitor();
    ASSERT_TRUE(waitForOutput(*computer, "sent a wake call to port ", 40s)) << computer->output();
    ASSERT_TRUE(monitorBecomes("On", 20s)) << "the wake call did not light the screens";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(powerManagement(), "Enabled");
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(30s)) << "the program did not end after SIGTERM";
    EXPECT_EQ(powerManagement(), "Enabled");
}

TEST_F(PowerOnScreen, ASleepRightAfterLightStaysDarkUntilTheWakeCallWithPowerManagementOn) {
    sleepsRightAfterLight(true);
}

TEST_F(PowerOnScreen, ASleepRightAfterLightStaysDarkUntilTheWakeCallWithPowerManagementOff) {
    sleepsRightAfterLight(false);
}

TEST_F(PowerOnScreen, WithoutPowerManagementTheSleepRequestFailsAndTheLogSaysWhyOnce) {
    startAdvertised();
    for (int request = 0; request < 2; ++request) {
        startComputer({"--sealed", "--greet", "--power", "--ask-sleep", "3"}, "power-xvfb-computer.out");
        ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
        EXPECT_NE(computer->output().find("the display's wake addresses:"), std::string::npos) << computer->output();
    }
    ASSERT_TRUE(program->waitForLog("a Computer asked this display to sleep: failed"));
    const auto log = program->log();
    EXPECT_EQ(e2e::occurrences(log, "a Computer asked this display to sleep: failed"), 2U) << log;
    EXPECT_EQ(e2e::occurrences(log, "the screens could not be put to sleep"), 1U) << log;
    EXPECT_EQ(e2e::occurrences(log, "the screens could not be put to sleep: the X server has no display power "
                                    "management"),
              1U)
        << log;
}

} // namespace
} // namespace ov::program_power_test
