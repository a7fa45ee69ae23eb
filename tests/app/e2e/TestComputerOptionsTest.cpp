// The test computer reads its options from one table: a command line it cannot follow (a number
// that is not one or is out of its range, an unknown option, an option without the one it needs)
// is refused with exit status 2 and a sentence naming the option, before anything connects, while
// every form the help gives is taken; --help lists every option and ends with 0.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::test_computer_options_test {
namespace {

// What one run of the test computer left behind. The defaults stand for a run that gave no exit
// status, and the tests compare them like any other result.
struct Ran {
    // Exit statuses lie between 0 and 255, so -1 can't be mistaken for the 0, 1 or 2 the tests
    // expect.
    int status = -1;
    std::string said;
};

/// The test computer with `arguments` (plain words, no shell characters); what it said on either
/// stream and its exit status.
Ran runTestComputer(const std::string& arguments) {
    // Starts as a failed run, so the early return below fails the caller's status check instead of
    // passing unnoticed.
    Ran ran;
    // The line goes unquoted to a shell, which splits it at spaces; a character such as ; or > in
    // the arguments would be acted on, not passed along. The redirection is needed because popen
    // with "r" captures standard output only, while a refusal may be written to either stream.
    const std::string command = std::string(ORVANE_TEST_COMPUTER) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ran;
    }
    // The size limits one read, not the output: a longer text, such as the help, simply takes more
    // rounds of the loop.
    std::array<char, 4096> buffer{};
    // Blocks until data comes and ends when fread returns 0, at the end of the output. Reading
    // everything before pclose matters: a child with more to say than the pipe holds would
    // otherwise wait for a reader, or be cut off when the pipe closes.
    while (const auto count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        // The buffer has no terminating zero, so the count decides how much is taken; bytes left
        // from an earlier, longer read stay out.
        ran.said.append(buffer.data(), count);
    }
    // Waits for the child and returns a wait status, not the exit code itself: on Linux, an exit
    // with 2 arrives here as 512.
    const int status = ::pclose(pipe);
    // Unpacks the exit code, 512 becoming 2 again. A shell ended by a signal gives -1; if the
    // shell outlives a crashed test computer, it reports 128 plus the signal number, such as 139
    // for a segmentation fault. Neither matches a status the tests expect.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Runs the program once for each row and asks three things of it: status 2, the row's sentence,
// and the closing hint about the help. Rows cover numbers just outside a range, malformed values,
// options whose companion is absent, and pairs that exclude each other. A new rule for an option
// needs a row here.
TEST(TestComputerOptions, ACommandLineItCannotFollowIsRefusedWithASentenceNamingTheOption) {
    // Port 9 (discard) is never connected to: each line is refused before that.
    const struct {
        const char* arguments;
        // Part of the expected output, not the whole of it, so text around the sentence may change
        // without breaking the row.
        const char* said;
    } cases[] = {
        {"127.0.0.1 9 --rate abc", "--rate: abc is not a whole number from 1 to 1000"},
        {"127.0.0.1 9 --rate 0", "--rate: 0 is not a whole number from 1 to 1000"},
        {"127.0.0.1 9 --raw 1.5", "--raw: 1.5 is not a whole number"},
        {"127.0.0.1 9 --sound -3", "--sound: -3 is not a whole number"},
        {"127.0.0.1 9 --count 12x", "--count: 12x is not a whole number"},
        {"127.0.0.1 70000", "port: 70000 is not a whole number from 1 to 65535"},
        {"127.0.0.1 9 --greet --speed-test 5000", "--speed-test: 5000 is not a whole number from 1 to 4096"},
        {"127.0.0.1 9 --size 320", "--size: not a size WxH"},
        {"127.0.0.1 9 --size 1x240", "--size: not a size WxH"},
        {"127.0.0.1 9 --layout rgb", "--layout: rgb not in {nv12,bgra}"},
        {"127.0.0.1 9 --files", "--files requires --sealed"},
        {"127.0.0.1 9 --sealed --files --files-read-times 5", "--files-read-times requires --files-read"},
        {"127.0.0.1 9 --microphone-stall 3", "--microphone-stall requires --microphone"},
        {"127.0.0.1 9 --microphone 5 --microphone-stall-after 3",
         "--microphone-stall-after requires --microphone-stall"},
        {"127.0.0.1 9 --microphone 5 --microphone-receive-window 100",
         "--microphone-receive-window: 100 is not a whole number from 2048 to 16777216"},
        {"127.0.0.1 9 --sealed --files --files-read a=b --files-read-times 0",
         "--files-read-times: 0 is not a whole number from 1 to 100000"},
        {"127.0.0.1 9 --idle 5", "--idle requires --greet"},
        {"127.0.0.1 9 --flood-time-probes 8", "--flood-time-probes requires --greet"},
        {"127.0.0.1 9 --greet --tiles 3", "--tiles requires --h264"},
        {"127.0.0.1 9 --raw 3 --h264 picture.h264", "--raw excludes --h264"},
        {"127.0.0.1 9 --wait 5", "--wait requires --browse"},
        {"--browse _orvane._tcp --wait 0", "--wait: 0 is not a whole number from 1 to 3600"},
        {"--browse not-a-type", "--browse: not a service type: not-a-type"},
        {"127.0.0.1 9 --colour", "not expected: --colour"},
        {"--greet", "give its HOST and PORT, or --browse TYPE"},
        {"127.0.0.1 9 --raw 3 --cursor", "--cursor requires --greet"},
        {"127.0.0.1 9 --greet --cursor", "--cursor requires --raw or --h264"},
        {"127.0.0.1 9 --greet --raw 3 --cursor-at 0.5,0.5", "--cursor-at requires --cursor"},
        {"127.0.0.1 9 --greet --raw 3 --cursor --cursor-at 1.5,0", "--cursor-at: not a place X,Y of fractions"},
        {"127.0.0.1 9 --greet --raw 3 --cursor --cursor-at 0.5", "--cursor-at: not a place X,Y of fractions"},
        {"127.0.0.1 9 --greet --raw 3 --cursor --cursor-at 0.5,-0.1", "--cursor-at: not a place X,Y of fractions"},
        {"127.0.0.1 9 --greet --raw 3 --cursor --cursor-at nan,0", "--cursor-at: not a place X,Y of fractions"},
        {"127.0.0.1 9 --greet --raw 3 --cursor --cursor-hide-after 0", "--cursor-hide-after: 0 is not a whole number"},
        {"127.0.0.1 9 --greet --raw 3 --cursor-hide-after 5", "--cursor-hide-after requires --cursor"},
        {"127.0.0.1 9 --placement pip", "--placement requires --greet"},
        {"127.0.0.1 9 --greet --placement side", "--placement: side not in {pip,full}"},
        {"127.0.0.1 9 --overlay", "--overlay requires --greet"},
        {"127.0.0.1 9 --wake-addresses 02:11:22:33:44:55", "--wake-addresses requires --greet"},
        {"127.0.0.1 9 --greet --wake-addresses 02:11:22:33:44", "not a hardware address: 02:11:22:33:44"},
        {"127.0.0.1 9 --greet --wake-addresses 02:11:22:33:44:55,zz:11:22:33:44:55",
         "not a hardware address: zz:11:22:33:44:55"},
        {"127.0.0.1 9 --greet --wake-addresses 02-11-22-33-44-55", "not a hardware address: 02-11-22-33-44-55"},
        {"127.0.0.1 9 --greet --wake-port 50000", "--wake-port requires --wake-addresses"},
        {"127.0.0.1 9 --raw 3 --desktop-control", "--desktop-control requires --greet"},
        {"127.0.0.1 9 --greet --desktop-control", "--desktop-control requires --raw or --h264"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-keys 0x05", "--desktop-keys requires --desktop-control"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-keys 5", "not a key USAGE[+MODIFIER]: 5"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-repeat 5", "--desktop-repeat requires --desktop-keys"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-keys 0x04 --desktop-repeat 0",
         "--desktop-repeat: 0 is not a whole number from 1 to 3600"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-keys 0x0", "not a key USAGE[+MODIFIER]: 0x0"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-keys 0x05+hyper",
         "not a key USAGE[+MODIFIER]: 0x05+hyper"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --desktop-keys 0x05+", "not a key USAGE[+MODIFIER]: 0x05+"},
        {"127.0.0.1 9 --greet --raw 3 --desktop-control --identity-seed abc", "not a seed: abc"},
        {"127.0.0.1 9 --identity-seed aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "--identity-seed requires --greet"},
        {"127.0.0.1 9 --from nowhere", "--from: nowhere is not an IP address"},
        {"127.0.0.1 9 --from 127.0.0.300", "--from: 127.0.0.300 is not an IP address"},
        {"127.0.0.1 9 --source-prefix fd00::", "--source-prefix: fd00:: is not a network ADDRESS/LENGTH"},
        {"127.0.0.1 9 --source-prefix fd00::/129", "--source-prefix: fd00::/129 is not a network ADDRESS/LENGTH"},
        {"127.0.0.1 9 --source-prefix 127.0.0.0/33", "--source-prefix: 127.0.0.0/33 is not a network ADDRESS/LENGTH"},
        {"127.0.0.1 9 --source-prefix 127.0.0.0/8x", "--source-prefix: 127.0.0.0/8x is not a network ADDRESS/LENGTH"},
        {"127.0.0.1 9 --from ::1 --source-prefix fd00::/64", "--from excludes --source-prefix"},
        {"127.0.0.1 9 --greet --wake-addresses 02:11:22:33:44:55 --wake-port 70000",
         "--wake-port: 70000 is not a whole number from 1 to 65535"},
        {"127.0.0.1 9 --power", "--power requires --greet"},
        {"127.0.0.1 9 --greet --ask-sleep 5", "--ask-sleep requires --power"},
        {"127.0.0.1 9 --greet --power --ask-sleep 0", "--ask-sleep: 0 is not a whole number"},
        {"127.0.0.1 9 --greet --power --wake-call 5", "--wake-call requires --ask-sleep"},
        {"127.0.0.1 9 --greet --power --ask-sleep 5 --screens-sleep 5", "--screens-sleep excludes --ask-sleep"},
        {"127.0.0.1 9 --close-app", "--close-app requires --greet"},
    };
    for (const auto& entry : cases) {
        const auto ran = runTestComputer(entry.arguments);
        // Expectations instead of assertions, so one wrong row doesn't keep the later ones from
        // being tried; the message carries the command line because the row has no other name.
        EXPECT_EQ(ran.status, 2) << entry.arguments << "\n" << ran.said;
        EXPECT_NE(ran.said.find(entry.said), std::string::npos) << entry.arguments << "\n" << ran.said;
        // This hint marks a refused command line. The test of accepted lines below relies on its
        // absence, so a change of its wording must be made in both places, or that check would
        // pass without proving anything.
        EXPECT_NE(ran.said.find("Run with --help"), std::string::npos) << entry.arguments << "\n" << ran.said;
    }
}

/// A port of this machine on which nothing listens while the object lives: bound, never listening,
/// so a connection to it is refused at once.
class RefusingPort {
public:
    // If any step fails, port_ keeps its 0, which the caller has to check; the constructor itself
    // reports nothing.
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // Zeroing leaves sin_port at 0, which asks the kernel to pick a free port, so runs side by
        // side don't compete for a fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order counts: bind makes the kernel choose the port, and getsockname then writes the
        // chosen one back over address. Without the second call the port would still read 0.
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            // The port is stored in network byte order. Port 49152, for example, is the bytes C0
            // 00, which a little-endian machine would read as 192 without the conversion.
            port_ = ntohs(address.sin_port);
        }
    }
    // Closing gives the port back, and another program may then listen on it, so the object must
    // outlive every run that uses its number.
    ~RefusingPort() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    // The object owns its descriptor; a copy would close the same number a second time, perhaps
    // after it had been given to something else.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const noexcept { return port_; }

private:
    // Negative when the socket could not be created; the destructor then has nothing to close.
    int socket_;
    int port_ = 0;
};

TEST(TestComputerOptions, TheComputersMessagesOptionsAreTakenInEveryFormTheHelpGives) {
    // Each line is read, and the test computer then fails only to reach the display (status 1).
    const RefusingPort refusing;
    // Must stop the test here: port 0 is outside the 1 to 65535 the test computer takes, so each
    // line below would be refused for its port and the failures would point at the wrong options.
    ASSERT_NE(refusing.port(), 0);
    // Options only; the loop puts host and port in front. The last entry is one string in two
    // adjacent literals, its parentheses showing that no comma is lost between them. Its seed has
    // 64 hexadecimal digits in both cases of letter.
    const char* const lines[] = {
        "--greet --raw 3 --cursor",
        "--greet --raw 3 --cursor --cursor-at 0,1 --cursor-hide-after 2",
        "--greet --raw 3 --cursor --cursor-at 0.25,.5",
        "--greet --h264 picture.h264 --cursor",
        "--greet --placement pip",
        "--greet --raw 3 --placement full",
        "--greet --overlay",
        "--greet --raw 3 --screens-sleep 5",
        "--sealed --greet --wake-addresses 02:11:22:33:44:55",
        "--sealed --greet --wake-addresses 02:11:22:33:44:55,AA:BB:CC:DD:EE:FF --wake-port 49152",
        "--from 127.0.0.9 --greet",
        "--source-prefix 127.0.0.0/8 --greet",
        "--greet --raw 3 --desktop-control",
        "--sealed --greet --raw 3 --desktop-control --desktop-keys 0x05+shift,0x04,0x2a+control+option+command+capsLock",
        "--sealed --greet --raw 3 --desktop-control --desktop-keys 0x04 --desktop-repeat 60",
        ("--sealed --greet --raw 3 --desktop-control --identity-seed "
         "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdefABCD"),
    };
    for (const char* line : lines) {
        const auto ran = runTestComputer("127.0.0.1 " + std::to_string(refusing.port()) + " " + line);
        // Status 1 rather than 2 shows that the line got past the option checks.
        EXPECT_EQ(ran.status, 1) << line << "\n" << ran.said;
        EXPECT_EQ(ran.said.find("Run with --help"), std::string::npos) << line << "\n" << ran.said;
    }
}

TEST(TestComputerOptions, HelpListsEveryOptionTheTestsAndScriptsUse) {
    const auto ran = runTestComputer("--help");
    EXPECT_EQ(ran.status, 0) << ran.said;
    // A new option is checked in the help only once its name is added here.
    for (const char* option : {"--browse", "--name", "--wait", "--sealed", "--control-only", "--version", "--count",
                               "--files", "--files-read-times", "--files-reads-at-once", "--greet", "--until-goodbye", "--sound",
                               "--microphone", "--microphone-receive-window", "--microphone-stall",
                               "--microphone-stall-after", "--camera", "--raw",
                               "--h264", "--layout", "--size", "--rate", "--tiles", "--speed-test", "--burst-bytes",
                               "--print-input", "--idle", "--sleep-notice", "--screens-sleep", "--goodbye-for-update", "--cursor",
                               "--cursor-at", "--cursor-hide-after", "--placement", "--overlay", "--wake-addresses",
                               "--wake-port", "--from", "--source-prefix", "--desktop-control", "--desktop-keys", "--desktop-repeat",
                               "--identity-seed", "--flood-time-probes"}) {
        // The space after the name marks its end: without it, "--cursor" would be found inside
        // "--cursor-at" even if its own entry were gone. It also means that the help must follow
        // each name with a space, not with a comma or a line end.
        EXPECT_NE(ran.said.find(std::string(option) + " "), std::string::npos) << option << " is not listed:\n" << ran.said;
    }
}

} // namespace
} // namespace ov::test_computer_options_test
