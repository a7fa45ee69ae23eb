// The orvane program against a hostile crowd on its link: a hundred computers that each show a
// picture, say they sleep and leave, then sixty-four computers from one address that greet and stay
// idle. A computer from another address still gets its picture on the stage, and the program's
// memory comes back near where it started once the crowd is gone. On loopback, where every
// 127.x.y.z is a host of its own: hundreds of computers that stream and leave one after another,
// a hundred that sleep and leave, and one host that keeps opening connections it never greets on;
// none of them keeps a computer out. With the program on a screen: a hundred computers that greet
// and close at once, beside a session bus and with no bus at all; with no bus, a churn from 248
// hosts of computers that greet and leave (some with a reset, some after a frame, some halfway
// through their greeting) while a real computer streams; and thirty computers that show a frame,
// say they sleep and leave, each from a host of its own. Every end is noticed at once and no place
// stays taken.

#include "app/e2e/ProgramOnLink.h"
#include "platform/integration/PrivateBus.h"
#include "rendering/support/XvfbScreen.h"
#include "sound/integration/support/PulseTestServer.h"

#include "application/registry/ConnectionRouting.h"
#include "core/identity/Uuid.h"
#include "transport/computer/TestComputer.h"
#include "video/raw/RawPictureDescription.h"
#include "wire/control/Greetings.h"
#include "wire/control/PictureControl.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/media/FrameHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <signal.h>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// gcc tells a build under the address sanitizer by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OV_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ADDRESS_SANITIZED 1
#endif
#endif

namespace ov::hostile_crowd_test {
namespace {

#if defined(OV_ADDRESS_SANITIZED)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif

using namespace std::chrono_literals;
using sandbox::eventually;

/// The resident memory of a process in MiB, from its status file; 0 when it cannot be read.
double residentMebibytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

/// How a test computer's flood of time probes went, from its last line: how many probes it sent,
/// over how long, and whether the display ended the connection.
struct FloodOutcome {
    long long sent = 0;
    long long milliseconds = 0;
    bool ended = false;
};

std::optional<FloodOutcome> floodOutcome(const std::string& said) {
    const auto line = said.substr(std::min(said.rfind("sent "), said.size()));
    FloodOutcome outcome;
    if (std::sscanf(line.c_str(),
                    "sent %lld time probes without reading; the display ended the connection after %lld ms",
                    &outcome.sent, &outcome.milliseconds) == 2) {
        outcome.ended = true;
        return outcome;
    }
    if (std::sscanf(line.c_str(), "sent %lld time probes in %lld ms without reading; the display kept the connection",
                    &outcome.sent, &outcome.milliseconds) == 2) {
        return outcome;
    }
    return std::nullopt;
}

/// Loopback host `index` of group `group`: 127.group.x.y, a source address of its own.
std::string loopbackHost(int group, int index) {
    return "127." + std::to_string(group) + "." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

/// A computer on a loopback host of its own, played from this process (the test's network is the
/// program's): it connects from `from` and greets as a fresh installation.
class LoopbackComputer {
public:
    using Failure = computer::TestComputerConnection::Failure;

    LoopbackComputer(std::uint16_t port, std::string from, std::optional<Uuid> installation = std::nullopt,
                     std::chrono::milliseconds receiveTimeout = std::chrono::milliseconds(10'000))
        : port_(port), from_(std::move(from)), receiveTimeout_(receiveTimeout),
          installation_(installation.value_or(Uuid::random())) {}

    /// Connects and greets; true once the display answered with its full greeting, false when it
    /// refused or ended the connection first.
    bool greet() {
        try {
            sayHello();
            for (;;) {
                const auto message = connection_->receiveControl();
                if (const auto* answer = message.message.as<wire::DisplayGreeting>(); answer && !answer->isProvisional()) {
                    return true;
                }
            }
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }
    /// Connects, greets, announces a stream and leaves at once, without waiting for any answer:
    /// the quickest a computer comes and goes. False when it could not even say that much.
    bool comeAndGo() {
        try {
            sayHello();
            announceStream();
            connection_.reset();
            return true;
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }

    void send(const wire::ControlMessage& message) { connection_->sendControl(message); }
    /// A stream as a computer announces its first: the registry counts the computer as streaming.
    void announceStream() {
        wire::StreamAnnouncement announcement;
        announcement.generation = 1;
        announcement.width = 640;
        announcement.height = 360;
        send(wire::ControlMessage(announcement));
    }
    /// Closes the connection at once, whatever the display still sends.
    void close() { connection_.reset(); }
    /// Ends the video connection, with a reset when `reset`, then the control connection the same way.
    void end(bool resetVideo, bool resetControl) {
        if (video_) {
            if (resetVideo) {
                video_->reset();
            }
            video_.reset();
        }
        endedAt_ = std::chrono::system_clock::now();
        if (resetControl) {
            connection_->reset();
        }
        connection_.reset();
    }
    /// Opens a control connection and sends only the first part of a greeting; false when the
    /// display did not answer the preamble.
    bool greetInPart() {
        try {
            connection_.emplace("127.0.0.1", port_, receiveTimeout_, from_);
            connection_->openPlain(token_, wire::ChannelKind::control());
            const auto greeting = wire::ControlMessage(computerGreeting()).encoded();
            connection_->sendRaw(std::span(greeting).first(greeting.size() / 2));
            return true;
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }
    /// Connects, greets, announces a stream and ends its side at once (the display sees the end of
    /// the stream), then lets go of the connection without waiting for the display's end. False
    /// when it could not even say that much.
    bool comeAndEnd() {
        try {
            sayHello();
            announceStream();
            endedAt_ = std::chrono::system_clock::now();
            connection_->finishSending();
            connection_.reset();
            return true;
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }
    /// Connects, greets, waits for the display's greeting and shows one raw frame on a video
    /// connection of its own, then ends the video connection and the control connection at once,
    /// without waiting for the display to say anything about the frame. False when it could not
    /// say that much.
    bool showFrameAndEnd() {
        try {
            if (!greet()) {
                return false;
            }
            sendFrame();
            video_->finishSending();
            video_.reset();
            endedAt_ = std::chrono::system_clock::now();
            connection_->finishSending();
            connection_.reset();
            return true;
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }
    /// Announces a raw stream of `width` x `height`, joins a video connection and sends one frame on it.
    void sendFrame(std::uint32_t frameWidth = 320, std::uint32_t frameHeight = 240) {
        wire::StreamAnnouncement announcement;
        announcement.generation = 1;
        announcement.codec = wire::WireCodec::raw;
        announcement.layout = wire::WirePixelLayout::bgra;
        announcement.width = frameWidth;
        announcement.height = frameHeight;
        announcement.colour = wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                                                   wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};
        announcement.frameRateCap = 30;
        send(wire::ControlMessage(announcement));
        video_.emplace("127.0.0.1", port_, receiveTimeout_, from_);
        video_->openPlain(token_, wire::ChannelKind::video(0));
        const video::RawPictureGeometry geometry{PixelLayout::bgra, {frameWidth, frameHeight}};
        const auto colour = video::RawPictureDescription::capturedDesktopTags(
            ColourTags::desktop, ColourTags::desktop, PixelLayout::bgra, wire::WireChromaLocation::left);
        wire::FrameHeader header;
        header.sequence = 0;
        header.captureGeneration = 1;
        header.flags = wire::FrameFlags::standsAlone();
        header.content.value = *video::RawPictureDescription::picture(geometry, {geometry.visibleRowBytes(0), 0}, colour);
        const auto& picture = *header.content.as<wire::RawPicture>();
        auto message = header.messagePrefix();
        message.resize(message.size() + picture.primaryPlaneLength() + picture.secondaryPlaneLength(), 0x80);
        video_->sendFramed(message);
    }
    /// Waits until the display says it accepted the stream's first frame; false when it ended the
    /// connection or said nothing in time.
    bool frameAccepted() {
        try {
            for (;;) {
                if (connection_->receiveControl().message.as<wire::FrameAccepted>()) {
                    return true;
                }
            }
        } catch (const Failure& failure) {
            refusal_ = failure.what();
            return false;
        }
    }
    /// Says it sleeps (for `reason`, or none) and ends both its connections at once.
    void sleepAndEnd(std::optional<wire::WireSleepReason> reason = std::nullopt) {
        send(wire::ControlMessage(wire::SleepNotice{reason}));
        if (video_) {
            video_->finishSending();
            video_.reset();
        }
        endedAt_ = std::chrono::system_clock::now();
        connection_->finishSending();
        connection_.reset();
    }
    /// The installation the computer greets as.
    const Uuid& installation() const { return installation_; }
    /// When `comeAndEnd` ended the computer's side.
    std::chrono::system_clock::time_point endedAt() const { return endedAt_; }
    /// Ends the computer's side and waits for the display's, so the display has read everything sent.
    void leave() {
        connection_->finishSending();
        connection_->waitForEnd();
        connection_.reset();
    }
    const std::string& refusal() const { return refusal_; }

private:
    void sayHello() {
        connection_.emplace("127.0.0.1", port_, receiveTimeout_, from_);
        connection_->openPlain(token_, wire::ChannelKind::control());
        connection_->sendControl(wire::ControlMessage(computerGreeting()));
    }
    wire::ComputerGreeting computerGreeting() const {
        wire::ComputerGreeting greeting;
        greeting.identity.installation = installation_;
        greeting.identity.name = "Loopback Computer";
        greeting.identity.appVersion = "1.0";
        greeting.identity.build = 1;
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        greeting.linkClass = wire::WireLinkClass::ethernet;
        return greeting;
    }

    std::uint16_t port_;
    std::string from_;
    std::chrono::milliseconds receiveTimeout_;
    wire::SessionToken token_ = wire::SessionToken::random();
    std::optional<computer::TestComputerConnection> connection_;
    std::optional<computer::TestComputerConnection> video_;
    std::string refusal_;
    Uuid installation_;
    std::chrono::system_clock::time_point endedAt_;
};

/// The instant a line of the program's log was written, from the timestamp it starts with
/// ("2024-05-01T12:34:56.789+02:00 ...").
std::optional<std::chrono::system_clock::time_point> loggedAt(std::string_view line) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, zoneHours = 0, zoneMinutes = 0;
    char sign = '+';
    const std::string head(line.substr(0, 29));
    if (std::sscanf(head.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second, &millis, &sign, &zoneHours, &zoneMinutes) != 10) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const auto offset = (zoneHours * 3600 + zoneMinutes * 60) * (sign == '-' ? -1 : 1);
    return std::chrono::system_clock::from_time_t(::timegm(&fields) - offset) + std::chrono::milliseconds(millis);
}

using e2e::lineWith;

/// Every log line that contains `text`, whole, in the order written.
std::vector<std::string_view> linesWith(std::string_view log, std::string_view text) {
    std::vector<std::string_view> found;
    for (auto at = log.find(text); at != std::string_view::npos; at = log.find(text, at + text.size())) {
        const auto begin = log.rfind('\n', at);
        const auto start = begin == std::string_view::npos ? 0 : begin + 1;
        found.push_back(log.substr(start, log.find('\n', at) - start));
    }
    return found;
}

/// How long after `endedAt` the session of `installation` said its connection had closed; none
/// when the log does not say both that it adopted a connection and that the connection closed.
std::optional<std::chrono::milliseconds> endNoticedAfter(std::string_view log, const Uuid& installation,
                                                         std::chrono::system_clock::time_point endedAt) {
    const auto adopted = lineWith(log, " of Computer " + installation.uuidString() + " adopted");
    const std::string_view said = "connection ";
    const auto idAt = adopted.find(said);
    if (idAt == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id = adopted.substr(idAt + said.size(), adopted.find(' ', idAt + said.size()) - idAt - said.size());
    const auto closed = lineWith(log, "connection " + std::string(id) + " closed: ");
    const auto at = loggedAt(closed);
    if (!at) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(*at - endedAt);
}

/// Whether the log says the session of the computer that greeted as `installation` ended without
/// a connection: beyond the cap of sleepers, or to make room for a newcomer of the same address.
bool endedWithoutConnection(std::string_view log, std::string_view installation) {
    return std::ranges::any_of(linesWith(log, installation), [](std::string_view line) {
        return line.find("sleeping Computers are kept at most") != std::string_view::npos ||
               line.find("has been without a connection the longest") != std::string_view::npos;
    });
}

/// The installation a test computer greeted as, from what it printed; empty when it did not greet.
std::string greetedAs(std::string_view output) {
    const std::string_view said = "sent a greeting as installation ";
    const auto at = output.find(said);
    if (at == std::string_view::npos) {
        return {};
    }
    return std::string(output.substr(at + said.size(), output.find('\n', at) - at - said.size()));
}

/// Waits until the log has not grown for two seconds (at most `limit`): the program has taken in
/// what a crowd that ended sent.
void waitForQuietLog(const std::function<std::string()>& log, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    auto size = log().size();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until && std::chrono::steady_clock::now() - since < 2s) {
        std::this_thread::sleep_for(200ms);
        if (const auto now = log().size(); now != size) {
            size = now;
            since = std::chrono::steady_clock::now();
        }
    }
}

/// How many computers the program said goodbye to as it quit; none when it did not say.
std::optional<int> goodbyesAtQuit(const std::string& log) {
    const std::string said = "said goodbye to ";
    const auto at = log.find(said);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(log.c_str() + at + said.size());
}

/// Whether a computer's failure says that the display closed its connection before it answered
/// the preamble: refused at the door (by its address's share of connections not yet proven), as
/// opposed to a connection that failed after it was taken in, or one that waited in vain.
bool closedAtTheDoor(const std::string& refusal) {
    return refusal.starts_with("the display ended the connection or stayed silent: ") &&
           (refusal.ends_with("End of file") || refusal.ends_with("Connection reset by peer"));
}

class HostileCrowd : public e2e::ProgramOnLink {
protected:
    HostileCrowd() : ProgramOnLink("crowd") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (!IsSkipped()) {
            startLink();
        }
    }

    /// A test computer on `host` that connects straight to the program's address and port.
    std::unique_ptr<sandbox::ChildProcess> computerOn(const sandbox::MdnsHost& host, std::vector<std::string> options,
                                                      const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, sandbox::Layout::displayAddress, port_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(host, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// Starts the program and reads the port it listens on; without a system bus the program
    /// listens unadvertised.
    void startListening() {
        if (advertises_) {
            startAdvertised();
        } else {
            program->start();
            ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
            ASSERT_TRUE(program->waitForLog("listening on port ")) << "the program does not listen";
        }
        port_ = portFromLog();
        ASSERT_FALSE(port_.empty()) << "the program said no port";
    }

    double memory() const { return residentMebibytes(program->pid()); }
    /// The program's resident memory once its start has settled.
    double settledMemory() const {
        std::this_thread::sleep_for(2s);
        return memory();
    }

    /// `count` sleepers made by `computer(index)`, `together` at a time, each batch run to its end.
    /// Runs `count` computers, `together` at a time, each batch to its end; what each printed.
    std::vector<std::string> runInBatches(int count, int together,
                                          const std::function<std::unique_ptr<sandbox::ChildProcess>(int index)>& computer) {
        std::vector<std::string> outputs;
        for (int first = 0; first < count; first += together) {
            std::vector<std::unique_ptr<sandbox::ChildProcess>> batch;
            for (int index = first; index < std::min(count, first + together); ++index) {
                batch.push_back(computer(index));
            }
            for (auto& running : batch) {
                EXPECT_TRUE(running->waitFor(60s)) << "a sleeper did not end";
                outputs.push_back(running->output());
            }
        }
        return outputs;
    }

    std::uint16_t portNumber() const { return static_cast<std::uint16_t>(std::stoi(port_)); }

    /// A computer that left: who it greeted as and when it ended its control connection.
    struct Departure {
        Uuid installation;
        std::chrono::system_clock::time_point endedAt;
    };
    /// How long after its end each departed computer's session said its connection had closed,
    /// shortest first, once every session that adopted a connection has said so (or 20 s passed);
    /// `adopted` counts those sessions.
    std::vector<std::chrono::milliseconds> endsNoticed(const std::vector<std::optional<Departure>>& departures,
                                                       std::size_t& adopted) const {
        std::vector<std::chrono::milliseconds> noticed;
        eventually(
            [&] {
                const auto log = program->log();
                adopted = 0;
                noticed.clear();
                for (const auto& departure : departures) {
                    if (!departure) {
                        continue;
                    }
                    if (!lineWith(log, " of Computer " + departure->installation.uuidString() + " adopted").empty()) {
                        ++adopted;
                    }
                    if (const auto after = endNoticedAfter(log, departure->installation, departure->endedAt)) {
                        noticed.push_back(*after);
                    }
                }
                return adopted > 0 && noticed.size() == adopted;
            },
            20s);
        std::ranges::sort(noticed);
        return noticed;
    }

    /// How often a computer closed at the door tries again before it gives up.
    static constexpr int triesAtTheDoor = 500;
    /// A computer from `from` makes `visit` (which says whether it made it); one closed at the door
    /// (`closedAtTheDoor`) tries again as a new computer, 10 ms later and twice as long after each
    /// further closing up to 320 ms, as often as `triesAtTheDoor`,
    /// each time counted in `triedAgain`. Who made the visit and when it ended; none when a computer
    /// failed otherwise or every try was closed at the door, and then `failure` says why.
    std::optional<Departure> visitTryingAgain(const std::string& from,
                                              const std::function<bool(LoopbackComputer&)>& visit,
                                              std::atomic<int>& triedAgain, std::string& failure) const {
        for (int attempt = 0;; ++attempt) {
            LoopbackComputer computer(portNumber(), from);
            if (visit(computer)) {
                return Departure{computer.installation(), computer.endedAt()};
            }
            if (!closedAtTheDoor(computer.refusal()) || attempt + 1 == triesAtTheDoor) {
                failure = computer.refusal();
                return std::nullopt;
            }
            ++triedAgain;
            // Backing off as a computer does: a dozen computers retrying every 10 ms at a program
            // the sanitizers slow many times over only keep its door busier, and the crowd then
            // takes minutes to pass where it takes seconds at the program's own speed.
            std::this_thread::sleep_for(10ms * (1 << std::min(attempt, 5)));
        }
    }

    /// A computer from `from` greets, shows a frame and waits for the display to accept it; how
    /// long that took from its connecting, none when it was refused.
    std::optional<std::chrono::milliseconds> newcomerShowsAFrame(const std::string& from) {
        LoopbackComputer newcomer(portNumber(), from);
        const auto asked = std::chrono::steady_clock::now();
        if (!newcomer.greet()) {
            ADD_FAILURE() << "the newcomer was refused: " << newcomer.refusal();
            return std::nullopt;
        }
        newcomer.sendFrame();
        if (!newcomer.frameAccepted()) {
            ADD_FAILURE() << "the newcomer's frame was not accepted: " << newcomer.refusal();
            return std::nullopt;
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        newcomer.close();
        return took;
    }

    std::string port_;
    /// The program finds the mDNS daemon on its system bus; a fixture that gives it none clears this.
    bool advertises_ = true;
};
TEST_F(HostileCrowd, SleepersAndIdleComputersFromOneAddressNeitherLockOutNorGrowTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    const double baseline = settledMemory();

    // A hundred computers show a few pictures each, say they sleep and leave, ten at a time.
    constexpr int sleepers = 100;
    const auto outputs = runInBatches(sleepers, 10, [&](int index) {
        return computerOn(peer, {"--greet", "--raw", "5", "--layout", "bgra", "--size", "640x360", "--rate", "30",
                                 "--sleep-notice"},
                          "sleeper-" + std::to_string(index) + ".out");
    });
    std::cout << e2e::occurrences(program->log(), "first frame ") << " of the sleepers' pictures were shown\n";
    // One address holds at most 16 sessions: every sleeper after those was greeted only because an
    // earlier one gave its place.
    const auto greeted = std::ranges::count_if(
        outputs, [](const std::string& output) { return output.find("greeted by display") != std::string::npos; });
    EXPECT_EQ(greeted, sleepers) << "sleepers were refused: the ones before them kept their places";
    // The crowd comes once the program has taken in the sleepers' goodbyes and ended the sessions
    // beyond its cap: on a loaded machine that lags the sleepers' own ends (under the address
    // sanitizer, while the other suites run, by more than half a minute).
    waitForQuietLog([&] { return program->log(); }, 60s);
    std::this_thread::sleep_for(1s);
    const double afterSleepers = memory();

    // Sixty-four computers from the peer's one address greet and stay, a health beat a second.
    std::vector<std::unique_ptr<sandbox::ChildProcess>> idle;
    for (int index = 0; index < 64; ++index) {
        idle.push_back(computerOn(peer, {"--greet", "--idle", "60"}, "idle-" + std::to_string(index) + ".out"));
    }
    // Every one of them reaches the registry, which greets each provisionally: the listener's table
    // is never filled by one address. (The log writes only the first few of one address's
    // connections a minute, so each computer says it.)
    const auto reached = [&] {
        return std::ranges::count_if(idle, [](const auto& computer) {
            return computer->output().find("a provisional greeting from display") != std::string::npos;
        });
    };
    EXPECT_TRUE(eventually([&] { return reached() == 64; }, 30s))
        << "the idle crowd was refused before it greeted: " << reached() << " of 64 reached the registry";
    std::this_thread::sleep_for(3s);
    const double withCrowd = memory();

    // A computer from the display host's own address comes while the crowd stays.
    const auto shownBefore = e2e::occurrences(program->log(), "first frame ");
    const auto asked = std::chrono::steady_clock::now();
    auto legitimate = computerOn(display, {"--greet", "--raw", "150", "--size", "640x360", "--rate", "30"},
                                 "legitimate.out");
    const bool shown = eventually([&] { return e2e::occurrences(program->log(), "first frame ") > shownBefore; }, 30s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(shown) << "the legitimate computer's picture never reached the stage:\n" << legitimate->output();
    if (shown) {
        std::cout << "the legitimate computer's first picture was shown " << took.count() << " ms after it started\n";
    }
    legitimate->waitFor(30s);

    for (auto& computer : idle) {
        computer->stop();
    }
    idle.clear();
    // The crowd's sessions end, and their memory is handed back a moment later.
    std::this_thread::sleep_for(10s);
    const double after = memory();
    std::cout << "resident memory in MiB: " << baseline << " at start, " << afterSleepers << " after " << sleepers
              << " sleepers, " << withCrowd << " with 64 idle computers from one address, " << after
              << " once they left\n";
    // The log writes the whole story of the address's first few computers and counts the rest:
    // each of those it wrote of, all but the last sleepers, says its session ended.
    const auto log = program->log();
    std::size_t told = 0;
    for (int index = 0; index < sleepers - 8; ++index) {
        const auto installation = greetedAs(outputs[static_cast<std::size_t>(index)]);
        if (installation.empty() || lineWith(log, installation + " adopted").empty()) {
            continue;
        }
        ++told;
        EXPECT_TRUE(endedWithoutConnection(log, installation)) << "sleeper " << index << " kept its place";
    }
    EXPECT_GT(told, 0u) << "the log wrote of no sleeper";
    // The cap keeps eight sleepers' sessions, each with its ring of 640x360 pictures until their
    // sessions let the pictures go; everything else is back. A program built with the address
    // sanitizer keeps freed blocks in its quarantine (256 MB unless told otherwise) and hands none of
    // them back, so there the bound allows that much more; a program that kept every sleeper's
    // session (tens of megabytes each) still passes it.
    constexpr double allowance = addressSanitized ? 150 + 256 : 150;
    EXPECT_LT(after, baseline + allowance) << "the program kept the crowd's memory";
}

// A plain computer greets, then sends time probes as fast as it can, 100 to a write, for 8 s and
// reads nothing the display sends, its receive buffer 4 KiB; then one that sends them at 20,000 a
// second, which the display answers as they come. The display ends each once what it read and did
// not take in, or what waits unsent for it, meets its bound, says why, and grows by far less than a
// bound of that size allows, while a computer streaming beside them keeps its picture.
TEST_F(HostileCrowd, AComputerThatNeverReadsIsEndedWithoutTakingMemoryAndAStreamBesideItGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    const auto shownBefore = e2e::occurrences(program->log(), "first frame ");
    auto streaming = computerOn(display, {"--greet", "--raw", "600", "--size", "640x360", "--rate", "30"},
                                "streaming.out");
    ASSERT_TRUE(eventually([&] { return e2e::occurrences(program->log(), "first frame ") > shownBefore; }, 30s))
        << "the streaming computer's picture never reached the stage:\n"
        << streaming->output();
    // The queue's bound is 16 MiB; a program built with the address sanitizer keeps freed blocks in
    // its quarantine (256 MB unless told otherwise), so there the allowance is that much more.
    constexpr double allowance = addressSanitized ? 64 + 256 : 64;
    // A flood either meets one of the display's bounds (what waits to be read, what waits to be
    // handled, what waits to be sent), and the display ends the connection with a line saying
    // which, or is taken in as fast as it comes (each probe read and answered as it arrives, what
    // waits to be sent for the computer never reaching its bound) and the connection is kept. Which
    // one depends on how fast this machine sends and takes in probes (a sanitized build, a busy
    // one). The computer's last line tells them apart ("the display ended the connection" or "the
    // display kept the connection"), and the display's log must agree: one of its lines says why it
    // ended the connection, and none says so of a connection kept. Memory stays within the
    // allowance either way. Probes at a rate whose answers outgrow the send bound within the
    // flood's time ask for the ending: each answer counts for more than 256 bytes against the
    // bound, so 8 s at three quarters of 20,000 a second leave 120,000 or more unread, nearly twice
    // its 16 MiB and beyond what the sockets between hold. A display that keeps that connection
    // kept what the computer did not read; a machine that cannot send that fast says so and asks
    // nothing more.
    struct Flood {
        std::string what;
        std::vector<std::string> options;
        long long endingAskedAt = 0; ///< probes a second; none for "as fast as it can"
    };
    const std::vector<Flood> floods{
        {"as fast as it can", {"--greet", "--flood-time-probes", "8"}},
        {"20,000 probes a second", {"--greet", "--flood-time-probes", "8", "--flood-writes", "200"}, 20'000},
    };
    // Every line of the display's that says why it ended a flooding connection.
    const auto endings = [&] {
        const auto log = program->log();
        std::vector<std::string> said;
        for (const auto* why : {"The computer does not read what it is sent",
                                "The computer sends faster than its messages are taken in",
                                "sends faster than its inputs are handled"}) {
            for (const auto line : linesWith(log, why)) {
                said.emplace_back(line);
            }
        }
        return said;
    };
    int index = 0;
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        const double before = settledMemory();
        const auto endedBefore = endings();
        auto flooding = computerOn(peer, flood.options, "flooding-" + std::to_string(++index) + ".out");
        double peak = before;
        while (!flooding->poll()) {
            peak = std::max(peak, memory());
            std::this_thread::sleep_for(100ms);
        }
        peak = std::max(peak, memory());
        const auto said = flooding->output();
        const auto outcome = floodOutcome(said);
        ASSERT_TRUE(outcome) << "the computer did not say how its flood went:\n" << said;
        const auto rate = outcome->sent * 1000 / std::max(outcome->milliseconds, 1LL);
        std::cout << "flooding " << flood.what << ": resident memory in MiB " << before << " before, " << peak
                  << " at most during it; " << rate << " probes a second; the computer: "
                  << said.substr(std::min(said.rfind("sent "), said.size()));
        EXPECT_LT(peak, before + allowance) << "the program kept what the computer sent or did not read";
        // An ending as the flood stops reaches the log before the computer writes again.
        const bool endingSaid =
            eventually([&] { return endings().size() > endedBefore.size(); }, outcome->ended ? 10s : 2s);
        if (outcome->ended || endingSaid) {
            EXPECT_TRUE(endingSaid) << "no line says why the connection ended";
            for (const auto& line : endings()) {
                if (std::ranges::find(endedBefore, line) == endedBefore.end()) {
                    std::cout << "the display: " << line << "\n";
                }
            }
        } else if (flood.endingAskedAt == 0) {
            std::cout << "the display took the flood in as fast as it came and kept the connection\n";
        } else if (rate >= flood.endingAskedAt * 3 / 4) {
            ADD_FAILURE() << "the display kept a connection that sent " << rate
                          << " probes a second and read none of their answers";
        } else {
            std::cout << "this machine sent " << rate << " probes a second, short of the " << flood.endingAskedAt
                      << " that ask for the ending; the display took them in as they came and kept the connection\n";
        }
    }

    const auto streamed = streaming->waitFor(60s);
    ASSERT_TRUE(streamed) << "the streaming computer did not end";
    EXPECT_TRUE(WIFEXITED(*streamed) && WEXITSTATUS(*streamed) == 0) << streaming->output();
    EXPECT_NE(streaming->output().find("sent 600 raw frames"), std::string::npos) << streaming->output();
}

TEST_F(HostileCrowd, ComputersThatStreamedAndLeftGiveTheirPlacesToNewcomers) {
    ASSERT_NO_FATAL_FAILURE(startListening());

    // One after another, each from a host of its own: connect, greet, announce a stream, close.
    // Every other one waits for the display's full greeting first; the rest leave without waiting
    // for any answer, so their connections often end while the program is still routing them.
    constexpr int cycles = 600;
    int waited = 0;
    int greeted = 0;
    std::vector<std::string> refusals;
    for (int index = 0; index < cycles; ++index) {
        LoopbackComputer computer(portNumber(), loopbackHost(10, index));
        if (index % 2 == 1) {
            if (!computer.comeAndGo()) {
                refusals.push_back(computer.refusal());
            }
            continue;
        }
        ++waited;
        if (!computer.greet()) {
            refusals.push_back(computer.refusal());
            continue;
        }
        ++greeted;
        computer.announceStream();
        computer.close();
    }
    EXPECT_EQ(greeted, waited) << "first refusal: " << (refusals.empty() ? std::string() : refusals.front());
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " computers could not say who they are";
    EXPECT_EQ(e2e::occurrences(program->log(), "Computers are connected, each of them"), 0U)
        << "computers that had left kept their places";
    std::cout << greeted << " of " << cycles << " computers that came and went waited for the display's greeting and got it; "
              << e2e::occurrences(program->log(), "has been without a connection the longest")
              << " sessions without a connection gave their places to newcomers\n";
}

TEST_F(HostileCrowd, AFloodOfComputersFromOneHostThatEndAtOnceLeavesRoomAndEachEndIsNoticedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startListening());

    // One host opens six hundred connections within a second, a dozen at a time: each greets as a
    // computer of its own, announces a stream and ends its side straight away. A dozen greetings
    // at once from one address are more than the 8 one address may have waiting to be proven (a
    // computer opens a handful for a session): whenever the program falls behind, those beyond
    // them are closed at the door, as a stalling stranger's are, and the computer tries again, as
    // a computer does. How many were closed so depends on the machine's speed; that each computer
    // was greeted in the end, that none was closed after it was taken in, and that every end was
    // noticed do not.
    constexpr int cycles = 600;
    constexpr int together = 12;
    std::vector<std::optional<Departure>> departures(cycles);
    std::atomic<int> unsaid = 0;
    std::atomic<int> triedAgain = 0;
    std::mutex failed;
    std::vector<std::string> failures;
    const auto started = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> hosts;
        for (int first = 0; first < together; ++first) {
            hosts.emplace_back([&, first] {
                for (int index = first; index < cycles; index += together) {
                    std::this_thread::sleep_until(started + index * 1'000'000us / cycles);
                    std::string failure;
                    auto& departure = departures[static_cast<std::size_t>(index)];
                    departure = visitTryingAgain(
                        "127.40.0.1", [](LoopbackComputer& computer) { return computer.comeAndEnd(); }, triedAgain,
                        failure);
                    if (!departure) {
                        ++unsaid;
                        const std::lock_guard lock(failed);
                        failures.push_back(failure);
                    }
                }
            });
        }
    }
    const auto flood = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    // A computer from another host comes straight after.
    LoopbackComputer newcomer(portNumber(), "127.41.0.1");
    const auto asked = std::chrono::steady_clock::now();
    const bool greeted = newcomer.greet();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(greeted) << "the newcomer was refused: " << newcomer.refusal();
    // Timed only where the program runs at its own speed: under the address sanitizer each of the
    // flood's six hundred sessions costs several times its work, more than a second of it keeps up
    // with. The figures are printed either way.
    if (!addressSanitized) {
        EXPECT_LT(took, 1s) << "the newcomer waited";
    }

    // Every session the flood left learns of its connection's end; the log says when.
    std::size_t adopted = 0;
    const auto noticed = endsNoticed(departures, adopted);
    const auto log = program->log();
    const auto refused = e2e::occurrences(log, " refused: ");
    std::cout << cycles << " computers from one host in " << flood.count() << " ms (" << triedAgain
              << " times closed at the door and tried again, " << unsaid << " could not greet), " << refused
              << " refused, " << adopted << " adopted; the newcomer was greeted in "
              << took.count() << " ms; ends noticed after "
              << (noticed.empty() ? 0 : noticed.front().count()) << " to "
              << (noticed.empty() ? 0 : noticed.back().count()) << " ms (median "
              << (noticed.empty() ? 0 : noticed[noticed.size() / 2].count()) << " ms)\n";
    EXPECT_LE(refused + static_cast<std::size_t>(unsaid.load()), static_cast<std::size_t>(cycles / 50))
        << "computers that had ended kept their places: " << lineWith(log, " refused: ")
        << (failures.empty() ? std::string()
                             : "; the first that could not greet (after it was taken in, or closed at the door " +
                                   std::to_string(triesAtTheDoor) + " times): " + failures.front());
    EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
    ASSERT_FALSE(noticed.empty());
    if (!addressSanitized) {
        EXPECT_LE(noticed.back(), 50ms) << "a session learnt late that its connection had ended";
    }
}

TEST_F(HostileCrowd, SleepersFromManyHostsAreCappedAndANewcomerIsGreetedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    const double baseline = settledMemory();

    // A hundred computers, each from a loopback host of its own, show a few pictures, say they
    // sleep and leave, ten at a time.
    constexpr int sleepers = 100;
    runInBatches(sleepers, 10, [&](int index) {
        return std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
            display,
            {ORVANE_TEST_COMPUTER, "127.0.0.1", port_, "--from", loopbackHost(20, index), "--greet", "--raw", "5",
             "--layout", "bgra", "--size", "640x360", "--rate", "30", "--sleep-notice"},
            std::string(sandbox::Layout::root) + "/loopback-sleeper-" + std::to_string(index) + ".out"));
    });
    // Those beyond the cap end once the program has taken in their goodbyes, which on a loaded
    // machine lags the sleepers' own ends.
    const auto capped = static_cast<std::size_t>(sleepers - 8);
    EXPECT_TRUE(eventually(
        [&] { return e2e::occurrences(program->log(), "it sleeps without a connection") >= capped; }, 60s))
        << "the sleepers beyond the cap were not ended";
    std::this_thread::sleep_for(5s);
    const double after = memory();

    // A further computer from yet another host is greeted at once.
    LoopbackComputer newcomer(portNumber(), loopbackHost(21, 0));
    const auto asked = std::chrono::steady_clock::now();
    const bool greeted = newcomer.greet();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(greeted) << "the newcomer was refused: " << newcomer.refusal();
    std::cout << "resident memory in MiB: " << baseline << " at start, " << after << " after " << sleepers
              << " sleepers from as many hosts; the newcomer was greeted in " << took.count() << " ms\n";
    // Timed only where the program runs at its own speed, as in the flood above.
    if (!addressSanitized) {
        EXPECT_LT(took, 1s) << "the newcomer waited";
    }
    // As in the crowd above: eight sleepers' sessions and their pictures may stay.
    constexpr double allowance = addressSanitized ? 150 + 256 : 150;
    EXPECT_LT(after, baseline + allowance) << "the program kept the sleepers' memory";

    // Quitting says goodbye to the sleepers kept and the newcomer, no more.
    ::kill(program->pid(), SIGTERM);
    EXPECT_TRUE(program->waitForEnd(60s)) << "the program did not quit";
    const auto told = goodbyesAtQuit(program->log());
    ASSERT_TRUE(told) << "the program did not say how many computers it said goodbye to";
    EXPECT_LE(*told, static_cast<int>(ConnectionRouting::maximumAsleepSessions) + 1);
}

TEST_F(HostileCrowd, ComputersFromOneHostThatShowAFrameAndEndGiveTheirPlacesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startListening());

    // One host comes and goes six hundred times within two seconds, a dozen at a time: each time a
    // computer of its own greets, and one in five waits for the display's greeting, shows a frame
    // on a video connection and ends both connections; the others announce a stream and end. As in
    // the flood above, a computer closed at the door (beyond its address's share of connections
    // not yet proven, whenever the program falls behind) tries again.
    constexpr int cycles = 600;
    constexpr int together = 12;
    std::vector<std::optional<Departure>> departures(cycles);
    std::atomic<int> unsaid = 0;
    std::atomic<int> framesShown = 0;
    std::atomic<int> triedAgain = 0;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    const auto started = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> hosts;
        for (int first = 0; first < together; ++first) {
            hosts.emplace_back([&, first] {
                for (int index = first; index < cycles; index += together) {
                    std::this_thread::sleep_until(started + index * 2'000'000us / cycles);
                    const bool streams = index % 5 == 0;
                    std::string failure;
                    auto& departure = departures[static_cast<std::size_t>(index)];
                    departure = visitTryingAgain(
                        "127.42.0.1",
                        [streams](LoopbackComputer& computer) {
                            return streams ? computer.showFrameAndEnd() : computer.comeAndEnd();
                        },
                        triedAgain, failure);
                    if (departure) {
                        framesShown += streams ? 1 : 0;
                    } else {
                        ++unsaid;
                        const std::lock_guard lock(failuresMutex);
                        failures.push_back(failure);
                    }
                }
            });
        }
    }
    const auto churn = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    // A computer from another host comes straight after and shows its picture.
    const auto took = newcomerShowsAFrame("127.43.0.1");

    std::size_t adopted = 0;
    const auto noticed = endsNoticed(departures, adopted);
    const auto log = program->log();
    const auto refused = e2e::occurrences(log, " refused: ");
    std::cout << cycles << " computers from one host in " << churn.count() << " ms, " << framesShown
              << " of them showed a frame (" << triedAgain << " times closed at the door and tried again, " << unsaid
              << " could not, " << refused << " refused), " << adopted
              << " adopted; the newcomer's frame was accepted " << (took ? took->count() : -1)
              << " ms after it connected; ends noticed after " << (noticed.empty() ? 0 : noticed.front().count())
              << " to " << (noticed.empty() ? 0 : noticed.back().count()) << " ms (median "
              << (noticed.empty() ? 0 : noticed[noticed.size() / 2].count()) << " ms)\n";
    // Bounded only where the program runs at its own speed: under the address sanitizer a session
    // that builds a picture pipeline costs many times its work, the program falls seconds behind a
    // churn of three hundred computers a second, and computers it has not heard from in time are
    // closed as silent. The figures are printed either way.
    if (!addressSanitized) {
        EXPECT_LE(refused + static_cast<std::size_t>(unsaid.load()), static_cast<std::size_t>(cycles / 50))
            << "computers that had ended kept their places: " << lineWith(log, " refused: ")
            << (failures.empty() ? std::string() : "; the first that could not: " + failures.front());
    }
    EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
    ASSERT_FALSE(noticed.empty());
    // Timed only where the program runs at its own speed, as in the flood above.
    if (!addressSanitized) {
        EXPECT_TRUE(took && *took < 1s) << "the newcomer waited for its picture";
        EXPECT_LE(noticed.back(), 50ms) << "a session learnt late that its connection had ended";
    }
}

TEST_F(HostileCrowd, SleepersFromOneHostThatShowedAFrameGiveTheirPlacesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startListening());

    // Thirty computers from one host, one after another: each greets, shows a frame, waits until
    // the display accepted it, says it sleeps and ends its connections.
    constexpr int sleepers = 30;
    std::vector<std::optional<Departure>> departures(sleepers);
    std::vector<std::string> failures;
    for (int index = 0; index < sleepers; ++index) {
        LoopbackComputer computer(portNumber(), "127.44.0.1");
        if (!computer.greet()) {
            failures.push_back("refused: " + computer.refusal());
            continue;
        }
        computer.sendFrame();
        if (!computer.frameAccepted()) {
            failures.push_back("frame not accepted: " + computer.refusal());
            continue;
        }
        computer.sleepAndEnd();
        departures[static_cast<std::size_t>(index)] = Departure{computer.installation(), computer.endedAt()};
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " sleepers were kept from showing their frame, the first "
                                  << (failures.empty() ? std::string() : failures.front());

    // A computer from another host comes straight after and shows its picture.
    const auto took = newcomerShowsAFrame("127.45.0.1");

    std::size_t adopted = 0;
    const auto noticed = endsNoticed(departures, adopted);
    std::cout << sleepers - failures.size() << " of " << sleepers << " sleepers from one host showed a frame; the "
              << "newcomer's frame was accepted " << (took ? took->count() : -1) << " ms after it connected; ends "
              << "noticed after " << (noticed.empty() ? 0 : noticed.front().count()) << " to "
              << (noticed.empty() ? 0 : noticed.back().count()) << " ms\n";
    EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
    ASSERT_FALSE(noticed.empty());
    if (!addressSanitized) {
        EXPECT_TRUE(took && *took < 1s) << "the newcomer waited for its picture";
        EXPECT_LE(noticed.back(), 50ms) << "a session learnt late that its connection had ended";
    }
}

/// The crowd against the program as a person runs it, on a screen (a virtual X server): every
/// computer's stage window is a real one, whose opening and closing take the interface's time.
/// Beside it, what a desktop session brings and the run script starts where it is missing: a
/// session bus (the power holds ask the desktop's services on it for every activity) and a sound
/// server with a null sink. A fixture that clears `withBuses` runs the program with neither a
/// session bus nor a system bus, beside the sound server alone.
class HostileCrowdOnScreen : public HostileCrowd {
protected:
    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        const auto xvfb = xvfbtest::onPath("Xvfb");
        if (xvfb.empty()) {
            GTEST_SKIP() << "Xvfb is missing (package xvfb): the crowd on screen is not checked";
        }
        if (withBuses) {
            const auto daemon = testing::findDbusDaemon();
            if (!daemon) {
                GTEST_SKIP() << "dbus-daemon is not installed (package dbus): no session bus of the test's own";
            }
            sessionBus_ = std::make_unique<testing::PrivateBus>(*daemon);
            ASSERT_FALSE(sessionBus_->address().empty()) << "the session bus did not start";
        }
        pulse_ = std::make_unique<sound::testing::PulseTestServer>();
        if (!pulse_->isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here: the crowd beside a sound server is not checked";
        }
        ASSERT_TRUE(screen_.start(xvfb)) << "Xvfb did not start";
        startLink();
        program->showOn(screen_.display());
        if (withBuses) {
            program->setEnvironment("DBUS_SESSION_BUS_ADDRESS", sessionBus_->address());
        } else {
            // No session bus is named, and the system bus is a socket nobody listens on.
            advertises_ = false;
            program->setEnvironment("DBUS_SYSTEM_BUS_ADDRESS",
                                    std::string("unix:path=") + sandbox::Layout::root + "/crowd-no-system-bus");
        }
        program->setEnvironment("PULSE_SERVER", pulse_->address());
        program->writeReturningProfile();
    }

    void TearDown() override {
        HostileCrowd::TearDown();
        pulse_.reset();
        sessionBus_.reset();
    }

    /// Computers one after another, each from a host of its own, that greet over a plain
    /// connection, read the display's two greetings and close their control connection at once:
    /// the transport and the session each say every end within 50 ms of the close.
    void greetAndLeaveAtOnce() {
        ASSERT_NO_FATAL_FAILURE(startListening());
        constexpr int computers = 100;
        std::vector<std::optional<Departure>> departures(computers);
        std::vector<std::string> refusals;
        for (int index = 0; index < computers; ++index) {
            LoopbackComputer computer(portNumber(), "127.0.0." + std::to_string(2 + index));
            if (!computer.greet()) {
                refusals.push_back(computer.refusal());
                continue;
            }
            computer.end(false, false);
            departures[static_cast<std::size_t>(index)] = Departure{computer.installation(), computer.endedAt()};
        }
        EXPECT_TRUE(refusals.empty()) << refusals.size() << " computers were not greeted, the first: "
                                      << (refusals.empty() ? std::string() : refusals.front());

        // The sessions name their connections; the transport says its ends in the order they came,
        // which is the computers' order, as each came after the one before had left.
        std::size_t adopted = 0;
        const auto noticed = endsNoticed(departures, adopted);
        const auto log = program->log();
        const auto ended = linesWith(log, "[transport] Control channel closed: endedByPeer");
        std::vector<std::chrono::milliseconds> transport;
        std::size_t next = 0;
        for (const auto& departure : departures) {
            if (!departure || next >= ended.size()) {
                continue;
            }
            if (const auto at = loggedAt(ended[next++])) {
                transport.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*at - departure->endedAt));
            }
        }
        std::ranges::sort(transport);
        std::cout << computers - refusals.size() << " computers greeted and left; the transport said their ends after "
                  << (transport.empty() ? 0 : transport.front().count()) << " to "
                  << (transport.empty() ? 0 : transport.back().count()) << " ms, their sessions after "
                  << (noticed.empty() ? 0 : noticed.front().count()) << " to "
                  << (noticed.empty() ? 0 : noticed.back().count()) << " ms\n";
        EXPECT_EQ(adopted, static_cast<std::size_t>(computers) - refusals.size());
        EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
        EXPECT_EQ(transport.size(), adopted) << "ends the transport did not say";
        ASSERT_FALSE(noticed.empty());
        ASSERT_FALSE(transport.empty());
        // Timed only where the program runs at its own speed, as the crowds above.
        if (!addressSanitized) {
            EXPECT_LE(transport.back(), 50ms) << "the transport learnt late that a connection had ended";
            EXPECT_LE(noticed.back(), 50ms) << "a session learnt late that its connection had ended";
        }
    }

    /// Six hundred computers come and go one after another from 248 loopback hosts in turn while a
    /// real computer from another host streams: at most 2 % are refused, every session learns its
    /// end within 50 ms, and the real computer's picture is shown and kept.
    void churnBesideARealComputer();

    /// Whether the program runs beside a session bus of the test's own and the link's system bus.
    bool withBuses = true;

private:
    xvfbtest::VirtualScreen screen_;
    std::unique_ptr<testing::PrivateBus> sessionBus_;
    std::unique_ptr<sound::testing::PulseTestServer> pulse_;
};

/// The program on a screen with no session bus and no system bus: a desktop without them, as a
/// kiosk or a bare X session may be.
class HostileCrowdOnScreenWithoutBuses : public HostileCrowdOnScreen {
protected:
    HostileCrowdOnScreenWithoutBuses() { withBuses = false; }
};

TEST_F(HostileCrowdOnScreen, AComputerThatGreetsAndLeavesAtOnceIsNoticedAtOnceBesideASessionBus) {
    greetAndLeaveAtOnce();
}

TEST_F(HostileCrowdOnScreenWithoutBuses, AComputerThatGreetsAndLeavesAtOnceIsNoticedAtOnce) {
    greetAndLeaveAtOnce();
}

void HostileCrowdOnScreen::churnBesideARealComputer() {
    // Six hundred cycles as fast as they go, each from the next of 248 loopback hosts in turn. By the
    // cycle's number: a plain greeting and a close; the same ended with a reset; the same as one of
    // eight installations that keep coming back; a greeting, a raw stream and one frame on a video
    // connection, then both connections end (half of the video connections with a reset); a
    // control preamble and half a greeting, then a close or a reset.
    constexpr int cycles = 600;
    constexpr int hosts = 248;
    std::vector<Uuid> returning(8);
    for (auto& installation : returning) {
        installation = Uuid::random();
    }
    std::vector<std::optional<Departure>> departures(cycles);
    std::vector<std::string> refusals(cycles);
    const auto started = std::chrono::steady_clock::now();
    // One cycle after another, each begun as the one before it ended, as a script on the network
    // plays them.
    std::atomic<int> next = 0;
    const auto cycle = [&] {
        for (int index = next++; index < cycles; index = next++) {
            const auto host = "127.0.0." + std::to_string(2 + index % hosts);
            const auto kind = index % 5;
            const auto installation = kind == 2 ? std::optional(returning[static_cast<std::size_t>(index / 5) % 8])
                                                : std::nullopt;
            LoopbackComputer computer(portNumber(), host, installation, 5s);
            auto& refusal = refusals[static_cast<std::size_t>(index)];
            if (kind == 4) {
                if (!computer.greetInPart()) {
                    refusal = "preamble not answered: " + computer.refusal();
                } else {
                    computer.end(false, index % 2 == 0);
                }
                continue;
            }
            if (!computer.greet()) {
                refusal = "greeting not answered: " + computer.refusal();
                continue;
            }
            if (kind == 3) {
                try {
                    computer.sendFrame();
                } catch (const LoopbackComputer::Failure& failure) {
                    refusal = std::string("video join not answered: ") + failure.what();
                    continue;
                }
                computer.end(index % 2 == 0, false);
            } else {
                computer.end(false, kind == 1);
            }
            if (kind != 2) {
                departures[static_cast<std::size_t>(index)] = Departure{computer.installation(), computer.endedAt()};
            }
        }
    };
    std::vector<std::jthread> churn;
    churn.emplace_back(cycle);

    // A real computer from a host of another network comes 0.3 s into the churn and streams for
    // three seconds (it reads no message after its beat, so its stream follows the display's
    // greeting at once). The test finds it by its lines, and one more address of the churn's own
    // /24, once the churn has taken the newcomers that network's log takes, writes under the
    // churn's spent share: the log cannot tell it from the churn.
    std::this_thread::sleep_until(started + 300ms);
    auto real = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
        display,
        {ORVANE_TEST_COMPUTER, "127.0.0.1", port_, "--from", "127.0.1.250", "--greet", "--count", "0", "--raw", "90",
         "--layout", "bgra", "--size", "640x360", "--rate", "30"},
        std::string(sandbox::Layout::root) + (withBuses ? "/churn-real.out" : "/churn-real-without-buses.out")));
    churn.clear();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const auto realEnded = real->waitFor(60s);

    std::size_t adopted = 0;
    const auto noticed = endsNoticed(departures, adopted);
    const auto log = program->log();
    const auto said = [](const std::string& refusal) { return !refusal.empty(); };
    const auto refused = std::ranges::count_if(refusals, said);
    const auto firstRefusal = std::ranges::find_if(refusals, said);

    // The real computer: greeted, its first frame accepted soon after, and never asked to leave.
    const auto realOutput = real->output();
    const std::string greetedAs = "sent a greeting as installation ";
    const auto asAt = realOutput.find(greetedAs);
    const auto realInstallation =
        asAt == std::string::npos ? std::string() : realOutput.substr(asAt + greetedAs.size(), 36);
    const auto adoptedLine = lineWith(log, " of Computer " + realInstallation + " adopted");
    const auto idAt = adoptedLine.find("connection ");
    const auto realConnection =
        idAt == std::string_view::npos ? std::string() : std::string(adoptedLine.substr(idAt + 11, 36));
    const auto acceptedAt = loggedAt(lineWith(log, "connection " + realConnection + " accepted over"));
    const auto frameAt = loggedAt(lineWith(log, " accepted on " + realConnection));
    // From the connection's admission, which comes before its greeting.
    const auto firstFrame =
        acceptedAt && frameAt
            ? std::optional(std::chrono::duration_cast<std::chrono::milliseconds>(*frameAt - *acceptedAt))
            : std::nullopt;
    const auto disconnected = lineWith(log, "Computer " + realInstallation + " is disconnected");

    std::cout << cycles << " cycles from " << hosts << " hosts in " << took.count() << " ms, " << refused
              << " refused, " << adopted << " sessions adopted of those that left; ends noticed after "
              << (noticed.empty() ? 0 : noticed.front().count()) << " to "
              << (noticed.empty() ? 0 : noticed.back().count()) << " ms (median "
              << (noticed.empty() ? 0 : noticed[noticed.size() / 2].count()) << " ms); the real computer's first "
              << "frame was accepted " << (firstFrame ? firstFrame->count() : -1) << " ms after it connected\n";
    EXPECT_LE(refused, cycles / 50) << "the first refused: "
                                     << (firstRefusal == refusals.end() ? std::string() : *firstRefusal) << "; "
                                     << lineWith(log, " refused: ");
    ASSERT_FALSE(realInstallation.empty()) << "the real computer did not greet:\n" << realOutput;
    ASSERT_FALSE(realConnection.empty()) << "the real computer's connection was not adopted:\n" << realOutput;
    EXPECT_TRUE(disconnected.empty()) << "the real computer was asked to leave: " << disconnected;
    EXPECT_TRUE(realEnded && *realEnded == 0) << "the real computer did not stream to its end:\n" << realOutput;
    EXPECT_NE(realOutput.find("sent 90 raw frames"), std::string::npos) << realOutput;
    ASSERT_TRUE(firstFrame) << "the real computer's first frame was not accepted";
    EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
    if (!addressSanitized) {
        EXPECT_LT(*firstFrame, 1s) << "the real computer waited for its picture";
        ASSERT_FALSE(noticed.empty());
        EXPECT_LE(noticed.back(), 50ms) << "a session learnt late that its connection had ended";
    }
}

TEST_F(HostileCrowdOnScreen, AChurnFromManyHostsKeepsNoPlaceAndARealComputerShowsItsPicture) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    churnBesideARealComputer();
}

TEST_F(HostileCrowdOnScreenWithoutBuses, AChurnFromManyHostsKeepsNoPlaceAndARealComputerShowsItsPicture) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    // As the churn was played against it: neither bus is there.
    ASSERT_TRUE(program->waitForLog("no session bus")) << "the program found a session bus";
    ASSERT_TRUE(program->waitForLog("no system bus")) << "the program found a system bus";
    churnBesideARealComputer();
}

TEST_F(HostileCrowdOnScreen, SleepersFromManyHostsThatShowedAFrameLeaveRoomForANewcomer) {
    ASSERT_NO_FATAL_FAILURE(startListening());

    // Thirty computers, one after another, each from a host of its own: each greets, shows a frame
    // of 640x360, waits until the display accepted it, says the system sleeps and ends both of its
    // connections. More of them than the display has places.
    constexpr int sleepers = 30;
    static_assert(sleepers > static_cast<int>(ConnectionRouting::maximumSessions));
    std::vector<std::optional<Departure>> departures(sleepers);
    std::vector<std::string> failures;
    for (int index = 0; index < sleepers; ++index) {
        LoopbackComputer computer(portNumber(), loopbackHost(46, index));
        if (!computer.greet()) {
            failures.push_back(std::to_string(index) + " refused: " + computer.refusal());
            continue;
        }
        computer.sendFrame(640, 360);
        if (!computer.frameAccepted()) {
            failures.push_back(std::to_string(index) + " frame not accepted: " + computer.refusal());
            continue;
        }
        computer.sleepAndEnd(wire::WireSleepReason::systemSleep);
        departures[static_cast<std::size_t>(index)] = Departure{computer.installation(), computer.endedAt()};
    }
    const auto log = program->log();
    EXPECT_TRUE(failures.empty()) << failures.size() << " sleepers were kept from showing their frame, the first "
                                  << (failures.empty() ? std::string() : failures.front()) << "; "
                                  << lineWith(log, " refused: ");

    // A computer from yet another host comes straight after and shows its picture.
    const auto took = newcomerShowsAFrame(loopbackHost(47, 0));

    std::size_t adopted = 0;
    const auto noticed = endsNoticed(departures, adopted);
    std::cout << sleepers - failures.size() << " of " << sleepers << " sleepers from as many hosts showed a frame; "
              << "the newcomer's frame was accepted " << (took ? took->count() : -1) << " ms after it connected; "
              << "ends noticed after " << (noticed.empty() ? 0 : noticed.front().count()) << " to "
              << (noticed.empty() ? 0 : noticed.back().count()) << " ms\n";
    EXPECT_EQ(noticed.size(), adopted) << "sessions that never learnt that their connection ended";
    if (!addressSanitized) {
        EXPECT_TRUE(took && *took < 1s) << "the newcomer waited for its picture";
    }
}

TEST_F(HostileCrowd, AHostThatNeverGreetsKeepsNoComputerOut) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    const auto port = portNumber();

    // One host opens connections that prove the protocol with a preamble and then say nothing,
    // fifty a second (within a greeting's deadline, eight times the listener's places), and holds
    // each open.
    constexpr int hostile = 500;
    std::atomic<int> opened = 0;
    std::atomic<bool> stop = false;
    std::jthread crowd([&] {
        std::vector<std::unique_ptr<computer::TestComputerConnection>> held;
        while (!stop && opened < hostile) {
            try {
                auto connection = std::make_unique<computer::TestComputerConnection>(
                    "127.0.0.1", port, std::chrono::milliseconds(2'000), std::string("127.66.0.1"));
                connection->openPlain(wire::SessionToken::random(), wire::ChannelKind::control());
                held.push_back(std::move(connection));
            } catch (const computer::TestComputerConnection::Failure&) {
                // Refused or ended by the program: the host tries again.
            }
            ++opened;
            std::this_thread::sleep_for(20ms);
        }
        while (!stop) {
            std::this_thread::sleep_for(50ms);
        }
    });
    ASSERT_TRUE(eventually([&] { return opened >= 64; }, 60s)) << "the hostile host could not connect";

    // Meanwhile a real computer comes every second, each from a host of its own.
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::string> refusals;
    int index = 0;
    while (opened < hostile && index < 60) {
        const auto started = std::chrono::steady_clock::now();
        LoopbackComputer computer(port, loopbackHost(30, index++));
        if (computer.greet()) {
            waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started));
            computer.close();
        } else {
            refusals.push_back(computer.refusal());
        }
        std::this_thread::sleep_until(started + 1s);
    }
    stop = true;
    crowd.join();

    std::sort(waits.begin(), waits.end());
    std::cout << opened << " connections from one host that never greeted; " << waits.size() << " of " << index
              << " computers greeted, the slowest in " << (waits.empty() ? 0 : waits.back().count()) << " ms\n";
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " computers were refused, the first: "
                                  << (refusals.empty() ? std::string() : refusals.front());
    EXPECT_GE(index, 5) << "too few computers came while the host opened its connections";
    ASSERT_FALSE(waits.empty());
    // Timed only where the program runs at its own speed, as in the floods above; every computer
    // greeted is checked either way.
    if (!addressSanitized) {
        EXPECT_LT(waits.back(), 1s) << "a computer waited while the host held the program's places";
    }
}

} // namespace
} // namespace ov::hostile_crowd_test
