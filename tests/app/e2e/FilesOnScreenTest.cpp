// This machine's files reach an approved computer: under a virtual X server of the test's own, a
// sealed test computer opens its files connection, the stage asks whether it may use the files
// (the question is saved as a screenshot) and the test answers through the keyboard (XTest). The
// computer then lists the home folder, reads a 600,000-byte file, uploads one and hears of a file
// touched in a folder it listed; a second computer is declined, and on its next connection it is
// told the files are not shared before it may ask again.

#include "app/e2e/ProgramOnScreen.h"

#include "transport/crypto/Crypto.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace ov::files_on_screen_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void pressKey(const std::string& display, KeySym symbol) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    const auto code = XKeysymToKeycode(connection, symbol);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XSync(connection, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string digestOf(const std::string& bytes) {
    const auto digest = crypto::sha256({crypto::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())});
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

class FilesOnScreen : public e2e::ProgramOnScreen {
protected:
    FilesOnScreen() : ProgramOnScreen("program-files") {}

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        home = program->folder() / "home";
        fs::create_directories(home / "watched");
        std::string bytes(600'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
        }
        std::ofstream(home / "big.bin", std::ios::binary) << bytes;
        original = bytes;
        std::ofstream(program->folder() / "upload.txt", std::ios::binary) << std::string(70'000, 'u') << "end";
        program->setEnvironment("HOME", home.string());
    }

    bool computerSays(const std::string& line, std::chrono::milliseconds timeout = 30s) {
        return sandbox::eventually([&] { return computer->output().find(line) != std::string::npos; }, timeout);
    }

    fs::path home;
    std::string original;
};

TEST_F(FilesOnScreen, anApprovedComputerListsReadsUploadsAndHearsOfChangesWhileADeclinedOneIsRefused) {
    startAdvertised();
    const auto local = program->folder() / "read.bin";
    const std::string seedA(64, 'a');
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedA, "--files-list", "", "--files-list",
                   "watched", "--files-read", "big.bin=" + local.string(), "--files-upload",
                   (program->folder() / "upload.txt").string() + "=uploaded.txt", "--files-wait-change", "30",
                   "--files-change-folder", "watched"},
                  "test-computer-files.out");
    ASSERT_TRUE(computerSays("files access awaiting approval")) << "the computer was not asked to wait";
    std::this_thread::sleep_for(1500ms); // the question takes the stage
    shoot("program-files-question");
    pressKey(screen.display(), XK_Return);

    ASSERT_TRUE(computerSays("files access allowed")) << "the share answer did not reach the computer";
    ASSERT_TRUE(computerSays("waiting for a change note", 60s)) << "the computer's requests did not finish";
    const std::string said = computer->output();
    EXPECT_NE(said.find("listed \"\": "), std::string::npos);
    EXPECT_NE(said.find("  file big.bin"), std::string::npos) << said;
    EXPECT_NE(said.find("  folder watched"), std::string::npos) << said;
    EXPECT_NE(said.find("read \"big.bin\": 600000 bytes"), std::string::npos) << said;
    EXPECT_EQ(digestOf(contentsOf(local)), digestOf(original)) << "the read file differs";
    EXPECT_NE(said.find("uploaded " + (program->folder() / "upload.txt").string() + " as \"uploaded.txt\": 70003 bytes"),
              std::string::npos)
        << said;
    EXPECT_EQ(contentsOf(home / "uploaded.txt"), std::string(70'000, 'u') + "end");
    EXPECT_EQ(fs::file_size(home / "uploaded.txt"), 70'003u);

    std::ofstream(home / "watched" / "touched.txt") << "new";
    // The first change is sent at once; 5 s leaves room for the sanitizers on a loaded machine.
    EXPECT_TRUE(computerSays("/watched\n", 5s)) << "no change note within 5 s of the touch:\n" << computer->output();
    ASSERT_TRUE(computer->waitFor(30s));

    // A second computer is declined; its next connection is told the files are not shared.
    const std::string seedB(64, 'b');
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedB, "--files-list", ""},
                  "test-computer-declined.out");
    ASSERT_TRUE(computerSays("files access awaiting approval"));
    std::this_thread::sleep_for(1500ms);
    pressKey(screen.display(), XK_Escape);
    ASSERT_TRUE(computerSays("files access denied")) << computer->output();
    ASSERT_TRUE(computer->waitFor(30s));
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedB, "--files-list", ""},
                  "test-computer-declined-again.out");
    ASSERT_TRUE(computerSays("files access not shared")) << computer->output();
    ASSERT_TRUE(computerSays("files access awaiting approval")) << "it may ask again";
    std::this_thread::sleep_for(1500ms);
    pressKey(screen.display(), XK_Escape);
    ASSERT_TRUE(computerSays("files access denied"));
    EXPECT_FALSE(fs::exists(home / ".orvane-upload-")) << "nothing half-written is left";
    const std::string approvals = contentsOf(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
    EXPECT_NE(approvals.find("files.approvedComputers"), std::string::npos) << approvals;
}

} // namespace
} // namespace ov::files_on_screen_test
