// orvane-test-computer: plays a computer against a display over TCP. It connects, sends the
// connection preamble (plain, or a session offer with its own X25519 key), completes the
// handshake, sends one control message and prints what the display sends back; then it does what
// its options ask (`orvane-test-computer --help` lists them, TestComputerOptions.cpp reads them):
// a sealed files connection, sound (TestComputerSound), a raw or H.264 picture stream with block
// video tiles (TestComputerVideo, TestComputerTiles) and its pointer, the placement it asks for,
// the statistics overlay, its wake addresses and control of the display's desktop with the keys it
// types there (TestComputerMessages), the microphone, a speed test
// (TestComputerSpeedTest), the camera, this machine's keyboard and mouse, a stay without a
// stream, a sleep notice, and the display's goodbye. With --browse it first finds the display on
// the local network through the Avahi daemon.
// With --greet it greets the display as a computer of a fresh installation right after opening the
// session (as a real computer does, so the display routes it to a session) and waits for the
// display's full greeting before going on. From then on, whatever it sends or waits for, it keeps
// its session alive as a computer does (ControlTalk): a health beat a second, and every clock
// probe of the display answered.

#include "ControlTalk.h"
#include "TestComputerChurn.h"
#include "TestComputerMessages.h"
#include "TestComputerOptions.h"
#include "TestComputerRepeats.h"
#include "TestComputerSound.h"
#include "TestComputerSpeedTest.h"
#include "TestComputerTiles.h"
#include "TestComputerVideo.h"

#include "core/logging/LogSink.h"
#include "discovery/AvahiDNSServiceDaemon.h"
#include "discovery/ServiceInstanceFinder.h"
#include "platform/clock/UptimeClock.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/Greetings.h"
#include "wire/control/HealthBeat.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/SoundMessages.h"
#include "wire/control/StagePresentation.h"
#include "wire/control/CameraMessages.h"
#include "wire/control/ClockProbes.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/framing/MessageKind.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/SoundPacketHeader.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

/// Runs `work`, which blocks on a connection of its own, while a thread of its own keeps the session
/// alive on the control connection (its beats, the display's clock probes answered); nothing else
/// touches the control connection until `work` has returned or thrown.
template <class Work>
auto keepingAlive(ov::testcomputer::ControlTalk& talk, Work&& work) {
    std::atomic<bool> ended{false};
    std::jthread keepAlive([&talk, &ended] {
        while (!ended.load()) {
            talk.serviceUntil(ov::testcomputer::ControlTalk::Clock::now() + std::chrono::milliseconds(20));
        }
    });
    struct EndKeepingAlive {
        std::atomic<bool>& ended;
        std::jthread& thread;
        ~EndKeepingAlive() {
            ended = true;
            thread.join();
        }
    } endKeepingAlive{ended, keepAlive};
    return work();
}

/// Discovery's lines on standard error, so that a failed search says why.
class StandardErrorLog final : public ov::LogSink {
public:
    void record(ov::LogEntry entry) override {
        if (entry.level >= ov::LogLevel::info) {
            fmt::print(stderr, "[{}] {}\n", ov::toToken(entry.category), entry.message);
        }
    }
};

/// One forwarded keyboard-and-mouse sample on one line: the event, its values and the modifiers
/// held, so that a test can look for exactly what it typed and where it pointed.
void printInputSample(const ov::wire::WireKeyboardMouseSample& sample) {
    using namespace ov::wire;
    std::string modifiers;
    for (const auto modifier : {WireKeyModifier::shift, WireKeyModifier::control, WireKeyModifier::option,
                                WireKeyModifier::command, WireKeyModifier::capsLock}) {
        if (sample.modifiers.contains(modifier)) {
            modifiers += (modifiers.empty() ? "" : " ") + std::string(toToken(modifier));
        }
    }
    using E = WireKeyboardMouseEvent;
    const std::string event = std::visit(
        [](const auto& value) -> std::string {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, E::Point>) {
                return fmt::format("point {:.6f} {:.6f}", value.point.xMillionths / 1e6, value.point.yMillionths / 1e6);
            } else if constexpr (std::is_same_v<V, E::Move>) {
                return fmt::format("move {} {}", value.dx, value.dy);
            } else if constexpr (std::is_same_v<V, E::Down>) {
                return fmt::format("buttonDown {}", toToken(value.button));
            } else if constexpr (std::is_same_v<V, E::Up>) {
                return fmt::format("buttonUp {}", toToken(value.button));
            } else if constexpr (std::is_same_v<V, E::Scroll>) {
                return fmt::format("scroll {} {} {}", toToken(value.unit), value.dx, value.dy);
            } else if constexpr (std::is_same_v<V, E::Magnify>) {
                return fmt::format("magnify {}", value.deltaMillionths);
            } else if constexpr (std::is_same_v<V, E::KeyDown>) {
                return fmt::format("keyDown 0x{:02x}", value.usage);
            } else {
                return fmt::format("keyUp 0x{:02x}", value.usage);
            }
        },
        sample.event.value);
    fmt::print("input {} [{}]\n", event, modifiers);
    std::fflush(stdout);
}

/// Prints the keyboard-and-mouse samples of every message read within `seconds` (messages that
/// waited first); other messages are passed over.
void printInput(ov::testcomputer::ControlTalk& control, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    try {
        while (const auto message = control.next(until)) {
            if (const auto* input = message->message.as<ov::wire::KeyboardMouseInput>()) {
                for (const auto& sample : input->samples) {
                    printInputSample(sample);
                }
            }
        }
    } catch (const ov::computer::TestComputerConnection::Failure& failure) {
        fmt::print("input ends: {}\n", failure.what());
        return;
    }
    fmt::print("input ends after {} s\n", seconds);
}

/// Where the display was found, or none after saying why not.
std::optional<std::pair<std::string, std::uint16_t>> browseForDisplay(const ov::DNSServiceType& type,
                                                                       const std::optional<std::string>& name,
                                                                       int seconds) {
    using namespace ov;
    asio::io_context io;
    auto working = asio::make_work_guard(io);
    UptimeClock clock;
    StandardErrorLog log;
    auto finder = ServiceInstanceFinder::make(io.get_executor(), type, clock, log,
                                              std::make_unique<AvahiDNSServiceDaemon>("Orvane.Discovery.TestComputer"));
    std::optional<ServiceInstanceFinder::Result> result;
    asio::co_spawn(io, finder->find(name, TimeSpan::seconds(seconds)),
                   [&](std::exception_ptr, ServiceInstanceFinder::Result found) {
                       result = std::move(found);
                       working.reset();
                   });
    io.run();
    if (!result || !result->instance) {
        fmt::print(stderr, "no display of type {} found within {} s (browse {})\n", type.rawValue(), seconds,
                   result ? toToken(result->state) : std::string_view("ended"));
        return std::nullopt;
    }
    const ResolvedServiceInstance& found = *result->instance;
    std::string text;
    for (const auto& [key, value] : found.textRecord) {
        text += fmt::format(" {}={}", key, value);
    }
    const std::string host = found.connectableHost();
    fmt::print("found display \"{}\" on {} at {} port {}, TXT:{}\n", found.instance.name, found.hostTarget, host,
               found.port, text);
    return std::pair{host, found.port};
}

/// The display's statement about its camera, waiting at most 10 s for it; none when it says none.
/// `earlier` is one it already made among the messages printed before.
std::optional<ov::wire::CameraState> awaitCameraState(ov::testcomputer::ControlTalk& talk,
                                                      std::optional<ov::wire::CameraState> earlier) {
    const auto until = ov::testcomputer::ControlTalk::Clock::now() + std::chrono::seconds(10);
    std::optional<ov::wire::CameraState> latest = std::move(earlier);
    if (latest && latest->availability() == ov::wire::WireCameraAvailability::ready) {
        return latest;
    }
    while (const auto message = talk.next(until)) {
        if (const auto* state = message->message.as<ov::wire::CameraState>()) {
            latest = *state;
            if (state->availability() == ov::wire::WireCameraAvailability::ready) {
                break;
            }
        }
    }
    return latest;
}

/// Appends one camera frame as H.264 with start codes: its parameter sets (each behind a 16-bit
/// little-endian length on the wire), then the NAL units of its access unit (each behind a 4-byte
/// big-endian length).
void writeAnnexB(std::FILE* file, std::span<const std::uint8_t> parameterSets, std::span<const std::uint8_t> accessUnit) {
    static constexpr std::uint8_t startCode[4] = {0, 0, 0, 1};
    for (std::size_t at = 0; at + 2 <= parameterSets.size();) {
        const std::size_t length = parameterSets[at] | (std::size_t{parameterSets[at + 1]} << 8);
        at += 2;
        if (at + length > parameterSets.size()) {
            break;
        }
        std::fwrite(startCode, 1, 4, file);
        std::fwrite(parameterSets.data() + at, 1, length, file);
        at += length;
    }
    for (std::size_t at = 0; at + 4 <= accessUnit.size();) {
        const std::size_t length = (std::size_t{accessUnit[at]} << 24) | (std::size_t{accessUnit[at + 1]} << 16) |
                                   (std::size_t{accessUnit[at + 2]} << 8) | accessUnit[at + 3];
        at += 4;
        if (at + length > accessUnit.size()) {
            break;
        }
        std::fwrite(startCode, 1, 4, file);
        std::fwrite(accessUnit.data() + at, 1, length, file);
        at += length;
    }
}

/// Greets the display as a computer of a fresh installation and waits for its full greeting (and,
/// for tiles, its BC7 offer), as a computer does: a stream announced sooner meets a display that
/// offered nothing yet. 0, or 1 after saying why the session cannot go on.
/// The seed of the computer key the files connection proves: --files-seed, else a fresh one.
ov::ConnectionIdentitySeed seedOf(const std::optional<std::string>& hex) {
    auto made = ov::SigningIdentitySeedFactory().makeSeed();
    if (hex && hex->size() == 64) {
        made.bytes.clear();
        for (std::size_t at = 0; at < 64; at += 2) {
            made.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex->substr(at, 2), nullptr, 16)));
        }
    }
    return made;
}

ov::ConnectionIdentitySeed filesSeed(const ov::testcomputer::TestComputerOptions& options) {
    static const ov::ConnectionIdentitySeed seed = seedOf(options.filesSeed);
    return seed;
}

/// The message framed with one more member, `name` (any bytes, escaped as JSON text), set to 1.
std::vector<std::uint8_t> withMember(const ov::wire::ControlMessage& message, const std::string& name) {
    std::string member = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            member += '\\';
            member += c;
        } else if (byte < 0x20) {
            member += fmt::format("\\u{:04x}", byte);
        } else {
            member += c;
        }
    }
    member += "\":1";
    auto body = message.encodedBody();
    if (body.size() > 2) {
        member += ',';
    }
    body.insert(body.begin() + 1, member.begin(), member.end());
    std::vector<std::uint8_t> framed(ov::wire::MessageEnvelope::prefixLength + body.size());
    ov::wire::MessageEnvelope::writePrefix(ov::wire::rawValue(message.kind()), static_cast<std::uint32_t>(body.size()),
                                           framed);
    std::copy(body.begin(), body.end(), framed.begin() + ov::wire::MessageEnvelope::prefixLength);
    return framed;
}

/// The installation this computer greeted as.
ov::Uuid greetedAs;

int greetDisplay(ov::testcomputer::TestComputerOptions& options, ov::testcomputer::ControlTalk& talk) {
    using namespace ov;
    auto& connection = talk.connection();
    auto& video = options.video;
    wire::ComputerGreeting greeting;
    greeting.identity.installation =
        options.installation ? *Uuid::fromString(*options.installation) : Uuid::random();
    greeting.identity.name = options.computerName;
    greeting.identity.appVersion = "1.0";
    greeting.identity.build = 1;
    greeting.identity.protocolVersions = options.versions;
    greeting.linkClass = wire::WireLinkClass::ethernet;
    if (options.soundPackets > 0) {
        // Sound alone, not Opus: the display and this computer then agree on 16-bit samples.
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::sound);
    }
    if (options.microphonePackets > 0) {
        // A computer that wants this machine's microphone names it among its features.
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::microphone);
    }
    if (options.printInputSeconds > 0) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::keyboardMouse);
    }
    if (options.churn.connections) {
        // Every kind of data connection is let in only under the feature it belongs to; files
        // connections prove the key the greeting names.
        for (const auto feature : {wire::FeatureOffers::sound, wire::FeatureOffers::microphone,
                                   wire::FeatureOffers::camera, wire::FeatureOffers::files}) {
            greeting.offeredFeatures.emplace_back(feature);
        }
        const auto key = SigningIdentitySeedFactory().identityKey(filesSeed(options));
        greeting.identityKey = wire::SecurityPublicKey::fromBytes(key->bytes);
    }
    if (options.files) {
        // A computer that means to open a files connection names the files and the key that
        // connection proves: without them its session admits none, and the display declines it.
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::files);
        const auto key = SigningIdentitySeedFactory().identityKey(filesSeed(options));
        greeting.identityKey = wire::SecurityPublicKey::fromBytes(key->bytes);
        // Files are let in for the computer on the stage, and the files work comes before any
        // picture: until one shows, the computer is on the stage as one still setting up.
        greeting.inSetup = true;
    }
    if (options.messages.controlsDesktop) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::desktopControl);
    }
    if (options.identitySeed && !greeting.identityKey) {
        const auto key = SigningIdentitySeedFactory().identityKey(seedOf(options.identitySeed));
        greeting.identityKey = wire::SecurityPublicKey::fromBytes(key->bytes);
    }
    if (options.cameraFrames > 0 || options.cameraStates > 0) {
        // A computer that wants this machine's camera names it among its features.
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::camera);
    }
    // A placement is asked for, and wake addresses heard, only under the features they belong to.
    if (options.messages.placement) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::pictureInPicture);
    }
    if (!options.messages.wakeAddresses.empty()) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::computerWake);
    }
    if (options.screensSleepSeconds > 0) {
        // The display offers to wake a computer's screens only to one that shares its secure screen.
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::secureScreen);
    }
    if (options.power.shares) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::power);
    }
    if (options.closesApp) {
        greeting.offeredFeatures.emplace_back(wire::FeatureOffers::closeApp);
    }
    if (const auto* repeated = options.repeats.name ? testcomputer::repeatedMessages(*options.repeats.name) : nullptr) {
        for (const auto feature : repeated->features) {
            if (std::find(greeting.offeredFeatures.begin(), greeting.offeredFeatures.end(), feature) ==
                greeting.offeredFeatures.end()) {
                greeting.offeredFeatures.emplace_back(feature);
            }
        }
    }
    greetedAs = greeting.identity.installation;
    if (options.greetingMember) {
        connection.sendFramed(withMember(wire::ControlMessage(greeting), *options.greetingMember));
    } else {
        connection.sendControl(wire::ControlMessage(greeting));
    }
    fmt::print("sent a greeting as installation {}\n", greeting.identity.installation.uuidString());
    // As a computer does, wait for the display's own greeting with its panel and formats
    // before going on: a stream announced sooner meets a display that offered nothing yet.
    bool toldProvisional = false;
    for (;;) {
        const auto message = connection.receiveControl();
        const auto* answer = message.message.as<wire::DisplayGreeting>();
        if (answer != nullptr && answer->isProvisional() && !std::exchange(toldProvisional, true)) {
            // The registry greets every connection it takes in so, before it routes the computer.
            fmt::print("a provisional greeting from display \"{}\"\n", answer->identity.name);
            std::fflush(stdout);
        }
        if (answer == nullptr || answer->isProvisional()) {
            continue;
        }
        fmt::print("greeted by display \"{}\" with {} formats\n", answer->identity.name,
                   answer->formats ? answer->formats->size() : 0);
        std::string features;
        for (const auto& feature : answer->offeredFeatures) {
            features += " " + feature;
        }
        fmt::print("the display's features:{}\n", features.empty() ? std::string(" none") : features);
        if (video.tileUpdates > 0) {
            const auto offer = testcomputer::awaitBC7Offer(talk, answer->bc7, 30);
            if (!offer) {
                fmt::print("the display offers no BC7 tiles\n");
                return 1;
            }
            fmt::print("the display offers BC7 tiles up to {}x{} (layer {}, full {})\n", offer->largestRaster.width,
                       offer->largestRaster.height, offer->layer ? "yes" : "no", offer->full ? "yes" : "no");
            const auto tilePlan = testcomputer::planTiles(video, *offer);
            fmt::print("tile plan: {}{}\n", toToken(tilePlan.mode()),
                       tilePlan.reason() ? ", " + std::string(toToken(*tilePlan.reason())) : "");
            if (!tilePlan.profile()) {
                return 1;
            }
            video.tiles = wire::WireTileBlock{video.width, video.height, tilePlan.profile()->skipsVideo(),
                                              tilePlan.profile()->presentation() == TilePresentation::overlay};
        }
        if (options.printInputSeconds > 0) {
            connection.sendControl(wire::ControlMessage(wire::KeyboardMouseState{wire::WireKeyboardMouseState::ready}));
            fmt::print("stated that keyboard and mouse are ready\n");
        }
        if (options.soundPackets > 0) {
            const auto& offered = answer->offeredFeatures;
            const bool playsSound = std::find(offered.begin(), offered.end(), wire::FeatureOffers::sound) != offered.end();
            fmt::print("the display {}\n", playsSound ? "plays sound" : "offers no sound");
        }
        break;
    }
    return 0;
}

/// Prints `--microphone` packets with their age (this machine's clock against the capture time the
/// display stamped, the same clock on one machine); with a stall, reads nothing for a while after
/// the first ones and then says how the packets after it came: late (more than 200 ms old),
/// flagged discontinuous, or after a jump of the sequence.
void receiveMicrophone(ov::computer::TestComputerConnection& microphone, ov::testcomputer::ControlTalk& talk,
                       const ov::testcomputer::TestComputerOptions& options) {
    using namespace std::chrono;
    const bool stalls = options.microphoneStallSeconds > 0;
    bool stalled = false;
    int afterStall = 0;
    int late = 0;
    int discontinuous = 0;
    int jumps = 0;
    std::int64_t oldest = 0;
    std::optional<std::uint32_t> previous;
    for (int index = 0; index < options.microphonePackets; ++index) {
        if (stalls && index == options.microphoneStallAfter) {
            fmt::print("the microphone stalls for {} s\n", options.microphoneStallSeconds);
            std::fflush(stdout);
            talk.serviceUntil(ov::testcomputer::ControlTalk::Clock::now() + seconds(options.microphoneStallSeconds));
            stalled = true;
        }
        const auto packet = microphone.receiveMicrophonePacket();
        const std::int64_t age = (static_cast<std::int64_t>(ov::UptimeClock::readNow().nanoseconds()) -
                                  static_cast<std::int64_t>(packet.header.captureTime)) /
                                 1'000'000;
        const bool flagged = packet.header.flags.contains(ov::wire::SoundPacketFlags::discontinuity());
        fmt::print("received microphone packet {} of {} bytes, {} ms old{}\n", packet.header.sequence,
                   packet.samples.size(), age, flagged ? ", discontinuous" : "");
        if (stalled) {
            ++afterStall;
            late += age > 200 ? 1 : 0;
            oldest = std::max(oldest, age);
            discontinuous += flagged ? 1 : 0;
            jumps += previous && packet.header.sequence != *previous + 1 ? 1 : 0;
        }
        previous = packet.header.sequence;
        talk.serviceNow();
    }
    if (stalled) {
        fmt::print("after the stall: {} of {} packets more than 200 ms old, the oldest {} ms old, {} discontinuous, "
                   "{} sequence jumps\n",
                   late, afterStall, oldest, discontinuous, jumps);
    }
}

/// What the files script ended with; 0 without one.
int filesStatus = 0;

/// Opens a sealed files connection of the session under a fresh computer key (printed, so that the
/// display can be told to admit it), asks for the access state and prints what comes back.
void openFiles(const ov::testcomputer::TestComputerOptions& options, ov::wire::SessionToken token) {
    using namespace ov;
    const std::string& host = options.host;
    const std::uint16_t port = options.port;
    const SigningIdentitySeedFactory identities;
    const auto seed = filesSeed(options);
    const auto key = identities.identityKey(seed);
    std::string text;
    for (const auto byte : key->bytes) {
        text += fmt::format("{:02x}", byte);
    }
    fmt::print("computer files key {}\n", text);
    computer::TestComputerConnection filesConnection(host, port, std::chrono::milliseconds(10'000), options.from.next());
    const auto session = filesConnection.openFiles(token, seed);
    fmt::print("files connection sealed with display installation {}\n", session.display.installationID.uuidString());
    if (!options.filesScript.isEmpty()) {
        filesStatus = testcomputer::runFilesScript(filesConnection, options.filesScript);
        return;
    }
    filesConnection.sendFiles(wire::FilesMessage{wire::FilesAsk{}});
    fmt::print("sent a files ask\n");
    for (int received = 0; received < options.count; ++received) {
        const auto answer = filesConnection.receiveFiles();
        if (const auto* message = std::get_if<wire::FilesMessage>(&answer)) {
            fmt::print("received files message of kind {}\n", static_cast<unsigned>(message->kind()));
        } else {
            fmt::print("received {} bytes of file content\n",
                       std::get<computer::TestComputerConnection::ReceivedFileContent>(answer).bytes.size());
        }
    }
}

/// A computer that never reads: time probes as fast as the connection takes them, 100 to a write,
/// for `seconds` (at most `writesPerSecond` writes a second, when given), while nothing the display
/// sends is read. Says how many went and how it ended.
int floodTimeProbes(ov::computer::TestComputerConnection& connection, int seconds, int writesPerSecond) {
    using namespace ov;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    std::vector<std::uint8_t> batch;
    std::uint32_t probe = 0;
    std::int64_t sent = 0;
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    fmt::print("flooding time probes for {} s without reading\n", seconds);
    try {
        while (Clock::now() < until) {
            batch.clear();
            const auto now = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
            for (int index = 0; index < 100; ++index) {
                const auto message = wire::ControlMessage(wire::TimeProbe{++probe, now}).encoded();
                batch.insert(batch.end(), message.begin(), message.end());
            }
            connection.sendFramed(batch);
            sent += 100;
            if (writesPerSecond > 0) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(sent / 100 * 1'000'000 / writesPerSecond));
            }
        }
    } catch (const computer::TestComputerConnection::Failure& failure) {
        fmt::print("sent {} time probes without reading; the display ended the connection after {} ms: {}\n", sent,
                   elapsed(), failure.what());
        return 0;
    }
    fmt::print("sent {} time probes in {} ms without reading; the display kept the connection\n", sent, elapsed());
    return 0;
}

/// Runs the session the options ask for; the exit status.
int play(ov::testcomputer::TestComputerOptions& options) {
    using namespace ov;
    using testcomputer::ControlTalk;
    auto& video = options.video;
    const std::string& host = options.host;
    const std::uint16_t port = options.port;
    // A computer that floods and never reads holds at most 4 KiB unread: the kernel doubles the
    // receive buffer it is asked for.
    const auto controlReceiveBuffer = options.floodProbesSeconds > 0 ? std::optional<int>(2048) : std::nullopt;
    const testcomputer::ChurnTarget target{host, port, options.from, options.sealed, options.versions};
    if (options.churn.identities) {
        return testcomputer::churnIdentities(options.churn, target);
    }
    if (options.churn.stalledGreetings > 0) {
        return testcomputer::stallGreetings(options.churn, target);
    }
    computer::TestComputerConnection connection(host, port, std::chrono::milliseconds(10'000), options.from.next(),
                                                controlReceiveBuffer);
    const auto token = wire::SessionToken::random();
    std::optional<SessionSecret> secret;
    if (options.sealed) {
        const auto outcome = connection.openSealed(token, options.sealsData);
        if (!outcome.session) {
            fmt::print("refused: the display answered {} bytes of preamble without a session answer\n",
                       outcome.refusal ? outcome.refusal->length() : 0);
            return 1;
        }
        fmt::print("sealed session with display installation {}\n", outcome.session->displayInstallation.uuidString());
        if (options.sealsData) {
            secret = outcome.session->secret;
        }
    } else {
        const auto answer = connection.openPlain(token, wire::ChannelKind::control(), options.versions);
        if (answer.security) {
            fmt::print("refused: the display requires encryption\n");
            return 1;
        }
        fmt::print("plain session, display protocol {}\n", answer.versions.current);
    }
    // A greeted computer beats a second; one that has not greeted stays as quiet as it was.
    ControlTalk talk(connection, options.greets);
    if (options.greets) {
        if (const auto failed = greetDisplay(options, talk); failed != 0) {
            return failed;
        }
        if (options.floodProbesSeconds > 0) {
            return floodTimeProbes(connection, options.floodProbesSeconds, options.floodWritesPerSecond);
        }
    }
    wire::HealthBeat beat;
    beat.captureRate = 60;
    connection.sendControl(wire::ControlMessage(beat));
    fmt::print("sent a health beat\n");
    testcomputer::ComputerMessages messages(options.messages, talk, video.width, video.height, video.rate);
    if (options.greets) {
        messages.afterGreeting(video.rawFrames > 0 || video.h264File);
    }
    // The camera's state may be among the messages printed here: the camera step starts from it.
    std::optional<wire::CameraState> statedCamera;
    testcomputer::PowerTold powerTold;
    for (int received = 0; received < options.count; ++received) {
        const auto message = talk.nextAsItCame();
        fmt::print("received message of kind {}\n", static_cast<unsigned>(message.message.kind()));
        powerTold.print(message, false);
        if (const auto* camera = message.message.as<wire::CameraState>()) {
            statedCamera = *camera;
        }
    }
    if (options.files) {
        // The files work blocks on a connection of its own, for as long as its script waits.
        keepingAlive(talk, [&] { openFiles(options, token); });
    }
    // Connecting a further channel waits for the display to take the connection and answer it,
    // which a display busy with a flood of connections may take seconds to do; the session's beats
    // go on meanwhile, as a computer's do.
    const auto openData = [&](wire::ChannelKind kind, std::optional<int> receiveBuffer = std::nullopt) {
        return keepingAlive(talk, [&] {
            auto data = std::make_unique<computer::TestComputerConnection>(
                host, port, std::chrono::milliseconds(10'000), options.from.next(), receiveBuffer);
            if (secret) {
                data->join(token, kind, *secret);
            } else {
                data->openPlain(token, kind);
            }
            return data;
        });
    };
    // With --until-goodbye the sound connection stays open after the tone, as a computer's does
    // while it has nothing to play: the display plays out what it holds and goes on counting it.
    std::unique_ptr<computer::TestComputerConnection> openSound;
    if (options.soundPackets > 0) {
        auto sound = openData(wire::ChannelKind::sound());
        const int answeredBefore = talk.probesAnswered();
        bool soundOpen = true;
        try {
            testcomputer::ToneSound::send(*sound, talk, options.soundPackets);
            fmt::print("sent {} sound packets of a 1 kHz tone and {} silent ones\n", options.soundPackets,
                       testcomputer::ToneSound::quietPackets);
        } catch (const computer::TestComputerConnection::Failure& failure) {
            // A display whose output failed closes the sound connection; the session goes on.
            fmt::print("the display closed the sound connection: {}\n", failure.what());
            soundOpen = false;
        }
        fmt::print("answered {} clock probes while the sound played\n", talk.probesAnswered() - answeredBefore);
        if (options.untilGoodbye && soundOpen) {
            openSound = std::move(sound);
        }
    }
    if (video.rawFrames > 0 || video.h264File) {
        auto stream = openData(wire::ChannelKind::video(0));
        bool streamEnded = false;
        try {
            const auto sent = [&messages](int index, int frames) { messages.afterFrame(index, frames); };
            if (const auto failed = testcomputer::sendVideo(video, talk, *stream, sent); failed != 0) {
                return failed;
            }
        } catch (const computer::TestComputerConnection::Failure& failure) {
            // A display that quits ends the stream; its goodbye is then still to be read.
            if (!options.untilGoodbye) {
                throw;
            }
            fmt::print("the display ended the video stream: {}\n", failure.what());
            streamEnded = true;
        }
        if (!streamEnded) {
            // Leaving at once would reset the control connection (its unread messages) and could
            // end the session before the display has read the last frame: end the stream gently
            // and wait until the display has read it to its end.
            stream->finishSending();
            stream->waitForEnd();
        }
    }
    // After the pictures: the display lends its microphone only to a computer it shows.
    if (options.microphonePackets > 0) {
        // The kernel doubles the receive buffer it is asked for (its count includes each buffer's
        // overhead): asked for half, it holds the window asked for.
        std::optional<int> receiveBuffer;
        if (options.microphoneReceiveWindow) {
            receiveBuffer = *options.microphoneReceiveWindow / 2;
        }
        auto microphone = openData(wire::ChannelKind::microphone(), receiveBuffer);
        receiveMicrophone(*microphone, talk, options);
    }
    if (options.speedTest.bursts > 0) {
        auto bursts = openData(wire::ChannelKind::video(testcomputer::SpeedTestPlan::stream));
        if (const auto failed = testcomputer::runSpeedTest(options.speedTest, talk, *bursts); failed != 0) {
            return failed;
        }
        bursts->finishSending();
        bursts->waitForEnd();
    }
    if (options.cameraStates > 0) {
        int stated = 0;
        const auto say = [&](const wire::CameraState& state) {
            fmt::print("the display states its camera {}\n", wire::toToken(state.availability()));
            ++stated;
        };
        if (statedCamera) {
            say(*statedCamera);
        }
        while (stated < options.cameraStates) {
            const auto message = talk.next(ControlTalk::Clock::now() + std::chrono::seconds(30));
            if (!message) {
                fmt::print("the display stated nothing more of its camera\n");
                return 1;
            }
            if (const auto* state = message->message.as<wire::CameraState>()) {
                say(*state);
            }
        }
    }
    if (options.cameraFrames > 0) {
        const auto state = awaitCameraState(talk, statedCamera);
        if (!state || state->availability() != wire::WireCameraAvailability::ready || !state->largest()) {
            fmt::print("the display's camera is {}\n",
                       state ? std::string(wire::toToken(state->availability())) : std::string("not stated"));
            return 1;
        }
        const auto largest = *state->largest();
        fmt::print("the display's camera is ready up to {}x{} at {} fps\n", largest.width, largest.height,
                   largest.frameRate);
        talk.connection().sendControl(wire::ControlMessage(wire::CameraFormatRequest{largest}));
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
        if (!options.cameraFile.empty()) {
            file.reset(std::fopen(options.cameraFile.c_str(), "wb"));
            if (!file) {
                fmt::print("cannot write {}\n", options.cameraFile);
                return 1;
            }
        }
        auto camera = openData(wire::ChannelKind::camera());
        for (int index = 0; index < options.cameraFrames; ++index) {
            const auto frame = camera->receiveCameraFrame();
            fmt::print("received camera frame {} of {} bytes\n", frame.header.sequence,
                       frame.parameterSets.size() + frame.accessUnit.size());
            if (file) {
                writeAnnexB(file.get(), frame.parameterSets, frame.accessUnit);
            }
            talk.serviceNow();
        }
    }
    if (options.repeats.name) {
        testcomputer::sendRepeats(options.repeats, talk);
    }
    if (options.churn.connections) {
        return testcomputer::churnConnections(options.churn, target,
                                              testcomputer::ChurnSession{token, secret, filesSeed(options)}, talk);
    }
    if (options.printInputSeconds > 0) {
        printInput(talk, options.printInputSeconds);
    }
    if (options.idleSeconds > 0) {
        talk.setCaptureRate(60);
        talk.serviceUntil(std::chrono::steady_clock::now() + std::chrono::seconds(options.idleSeconds));
        fmt::print("stayed idle for {} s\n", options.idleSeconds);
    }
    if (const auto failed = testcomputer::runPower(options.power, talk, powerTold, host, greetedAs); failed != 0) {
        return failed;
    }
    if (options.leavesToUpdate || options.leavesForGood) {
        const auto reason = options.leavesToUpdate ? wire::WireGoodbyeReason::update : wire::WireGoodbyeReason::disconnect;
        connection.sendControl(wire::ControlMessage(wire::GoodbyeNotice{reason}));
        std::fputs(options.leavesToUpdate ? "said goodbye to install an update\n" : "said goodbye for good\n", stdout);
        connection.finishSending();
        connection.waitForEnd();
        return 0;
    }
    if (options.sleepsAtEnd) {
        connection.sendControl(wire::ControlMessage(wire::SleepNotice{}));
        fmt::print("said the computer sleeps\n");
        // Gently: the display reads the notice and the end, then closes its side.
        connection.finishSending();
        connection.waitForEnd();
        return 0;
    }
    if (options.screensSleepSeconds > 0) {
        connection.sendControl(wire::ControlMessage(wire::SleepNotice{wire::WireSleepReason::displaySleep}));
        fmt::print("said the computer's screens sleep\n");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options.screensSleepSeconds);
        try {
            while (const auto message = talk.next(until)) {
                fmt::print("received {}\n", wire::toToken(message->message.kind()));
            }
        } catch (const computer::TestComputerConnection::Failure& failure) {
            fmt::print("the display ended the connection: {}\n", failure.what());
            return 1;
        }
        fmt::print("stayed connected for {} s with its screens asleep\n", options.screensSleepSeconds);
        return 0;
    }
    if (options.closesApp) {
        connection.sendControl(wire::ControlMessage(wire::AppCloseRequest{}));
        fmt::print("asked the display to close its program\n");
    }
    if (options.untilGoodbye || options.closesApp) {
        // Every message before the goodbye is read and passed over (statistics reports, wake
        // addresses, placements and sound states printed).
        for (;;) {
            const auto message = talk.next();
            powerTold.print(message, false);
            if (const auto* statistics = message.message.as<wire::StatisticsReport>()) {
                testcomputer::printStatistics(*statistics);
            }
            if (const auto* placement = message.message.as<wire::StagePresentationState>()) {
                fmt::print("the display states the placement {}\n", wire::toToken(placement->presentation));
            }
            if (const auto* sound = message.message.as<wire::SoundState>()) {
                fmt::print("the display states its sound {} on {}\n", wire::toToken(sound->playback),
                           sound->output ? std::string(wire::toToken(*sound->output)) : std::string("no output"));
            }
            if (const auto* goodbye = message.message.as<wire::GoodbyeNotice>()) {
                fmt::print("received goodbye: {}\n",
                           goodbye->reason ? std::string(wire::toToken(*goodbye->reason)) : std::string("no reason"));
                break;
            }
        }
    }
    return filesStatus;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ov;
    // Line by line, so that whoever reads along (a test, a person) sees each step as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto read = testcomputer::readOptions(argc, argv);
    if (!read.options) {
        return read.exitStatus;
    }
    auto& options = *read.options;
    if (options.browsed) {
        const auto found = browseForDisplay(*options.browsed, options.browsedName, options.waitSeconds);
        if (!found) {
            return 1;
        }
        options.host = found->first;
        options.port = found->second;
    }
    try {
        return play(options);
    } catch (const computer::TestComputerConnection::Failure& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    } catch (const SealingFailure& failure) {
        fmt::print(stderr, "the display's answer did not check out: {}\n", failure.description());
    } catch (const std::exception& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    }
    return 1;
}
