#include "TestComputerOptions.h"

#include "core/identity/Uuid.h"
#include "wire/control/WakeAddresses.h"
#include "wire/text/WireToken.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

namespace ov::testcomputer {

namespace {

constexpr std::uint32_t largestSide = 16384;
constexpr const char* usageLines = "usage: orvane-test-computer HOST PORT [OPTIONS]\n"
                                   "       orvane-test-computer --browse TYPE [--name NAME] [--wait SECONDS] [OPTIONS]";

/// A picture size "WxH", each side 2 to 16384 pixels; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pictureSize(std::string_view text) {
    const auto times = text.find('x');
    if (times == std::string_view::npos) {
        return std::nullopt;
    }
    const auto side = [](std::string_view digits) -> std::optional<std::uint32_t> {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 2 ||
            value > largestSide) {
            return std::nullopt;
        }
        return value;
    };
    const auto width = side(text.substr(0, times));
    const auto height = side(text.substr(times + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return std::pair{*width, *height};
}

/// A place "X,Y" in the picture, each a fraction from 0 to 1, in millionths; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pictureFractions(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto fraction = [](std::string_view digits) -> std::optional<std::uint32_t> {
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || !(value >= 0) || value > 1) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(std::lround(value * 1e6));
    };
    const auto x = fraction(text.substr(0, comma));
    const auto y = fraction(text.substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return std::pair{*x, *y};
}

/// A hardware address as the wire writes it: six pairs of hexadecimal digits joined by ":",
/// lower-cased; none for anything else.
std::optional<std::string> hardwareAddress(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!wire::WakeAddresses::isWellFormed(text)) {
        return std::nullopt;
    }
    return text;
}

/// A key typed on the display's desktop: a USB usage in hexadecimal ("0x05"), each modifier its
/// samples name after a "+" ("0x05+shift"); none for anything else.
std::optional<ComputerMessagesPlan::DesktopKey> desktopKey(std::string_view text) {
    const auto plus = text.find('+');
    const std::string_view usage = text.substr(0, plus);
    if (!usage.starts_with("0x") || usage.size() < 3) {
        return std::nullopt;
    }
    ComputerMessagesPlan::DesktopKey key;
    const auto [end, error] = std::from_chars(usage.data() + 2, usage.data() + usage.size(), key.usage, 16);
    if (error != std::errc{} || end != usage.data() + usage.size() || key.usage == 0) {
        return std::nullopt;
    }
    // What follows the usage: nothing, or "+" and a modifier, again and again.
    for (std::string_view rest = text.substr(usage.size()); !rest.empty();) {
        rest.remove_prefix(1);
        const auto next = rest.find('+');
        const auto modifier = wire::fromToken<wire::WireKeyModifier>(rest.substr(0, next));
        if (!modifier) {
            return std::nullopt;
        }
        key.modifiers.insert(*modifier);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    return key;
}

/// 32 bytes in 64 hexadecimal digits; none for anything else.
bool isSeed(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

/// Accepts a whole number from `low` to `high` in decimal digits and nothing else, saying so.
CLI::Validator wholeNumber(std::int64_t low, std::int64_t high) {
    return CLI::Validator(
        [low, high](const std::string& text) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
                return fmt::format("{} is not a whole number from {} to {}", text, low, high);
            }
            return std::string();
        },
        fmt::format("{}..{}", low, high));
}

} // namespace

ReadOptions readOptions(int argc, char** argv) {
    TestComputerOptions options;
    CLI::App app{"Plays a computer against a display over TCP: connects (plain or sealed), completes the handshake, "
                 "sends what the options ask for and prints what the display sends back.",
                 "orvane-test-computer"};
    app.footer(usageLines);
    constexpr int most = std::numeric_limits<int>::max();

    auto* host = app.add_option("host", options.host, "the display's address (HOST PORT, or --browse)");
    auto* port = app.add_option("port", options.port, "the display's port")->check(wholeNumber(1, 65535));
    std::string browsed;
    auto* browse = app.add_option("--browse", browsed,
                                  "find the display first: browse for this DNS-SD service type (for example "
                                  "_orvane._tcp) and connect to the first instance resolved")
                       ->excludes(host)
                       ->excludes(port);
    app.add_option("--name", options.browsedName, "with --browse: the instance of this name")->needs(browse);
    app.add_option("--wait", options.waitSeconds, "with --browse: how long to look, in seconds")
        ->check(wholeNumber(1, 3600))
        ->capture_default_str()
        ->needs(browse);

    const auto sourceFrom = [&options](auto read) {
        return [&options, read](const std::string& text) {
            if (const auto source = read(text)) {
                options.from = *source;
            }
        };
    };
    const auto valid = [](auto read, std::string what) {
        return CLI::Validator(
            [read, what](std::string& text) { return read(text) ? std::string() : text + " is not " + what; }, "");
    };
    auto* from = app.add_option_function<std::string>("--from", sourceFrom(&SourceAddresses::fixed),
                                                      "make every connection from this local address (on loopback "
                                                      "any of 127.0.0.0/8, so one machine plays many hosts)")
                     ->check(valid(&SourceAddresses::fixed, "an IP address"));
    app.add_option_function<std::string>(
           "--source-prefix", sourceFrom(&SourceAddresses::rotatingThrough),
           "make each connection from a new random address of this network (ADDRESS/LENGTH, such as "
           "fd00:6f76:1::/64), as a host whose address rotates; the addresses must be this machine's (a local route "
           "for the network, with non-local binding allowed)")
        ->check(valid(&SourceAddresses::rotatingThrough, "a network ADDRESS/LENGTH"))
        ->excludes(from);
    auto* sealed = app.add_flag("--sealed", options.sealed, "open a sealed session (its own X25519 key)");
    bool controlOnly = false;
    app.add_flag("--control-only", controlOnly, "with --sealed: seal the control connection only, not the data");
    int version = options.versions.current;
    app.add_option("--version", version, "the protocol version this computer speaks")
        ->check(wholeNumber(0, 65535))
        ->capture_default_str();
    app.add_option("--count", options.count, "control messages to read and print after the beat (after the display's greeting with --greet)")
        ->check(wholeNumber(0, most))
        ->capture_default_str();
    app.add_flag("--files", options.files,
                 "name files and the computer key (--files-seed, else a fresh one, printed) in the greeting, as a "
                 "computer still setting up, then, before any picture, open a sealed files connection that proves "
                 "that key, ask for the access state and print --count files messages")
        ->needs(sealed);
    const auto pairOf = [](const std::string& text) {
        const auto at = text.find('=');
        return std::pair{text.substr(0, at), at == std::string::npos ? std::string() : text.substr(at + 1)};
    };
    app.add_option_function<std::vector<std::string>>(
           "--files-list", [&options](const std::vector<std::string>& paths) { options.filesScript.lists = paths; },
           "with --files: list these folders of the home root (names joined with /, \"\" the root)")
        ->needs("--files");
    app.add_option_function<std::vector<std::string>>(
           "--files-read",
           [&options, pairOf](const std::vector<std::string>& reads) {
               for (const auto& read : reads) {
                   options.filesScript.reads.push_back(pairOf(read));
               }
           },
           "with --files: read PATH=LOCAL, a file of the home root into a local file")
        ->needs("--files");
    app.add_option("--files-read-times", options.filesScript.readTimes,
                   "with --files-read: read each file this many times over, 8 reads waiting at a time, and print "
                   "the answers by outcome")
        ->check(wholeNumber(1, 100'000))
        ->needs("--files-read");
    app.add_option("--files-reads-at-once", options.filesScript.readsAtOnce,
                   "with --files-read-times or --files-refused-reads: how many reads wait at a time")
        ->check(wholeNumber(1, 1'000))
        ->capture_default_str()
        ->needs("--files");
    app.add_option_function<std::vector<std::string>>(
           "--files-upload",
           [&options, pairOf](const std::vector<std::string>& uploads) {
               for (const auto& upload : uploads) {
                   options.filesScript.uploads.push_back(pairOf(upload));
               }
           },
           "with --files: upload LOCAL=PATH, a local file into the home root")
        ->needs("--files");
    app.add_option("--files-refused-reads", options.filesScript.refusedReadSeconds,
                   "with --files: after the reads, read a file that is not there for N seconds, as fast as the "
                   "display answers, and print how many reads were refused")
        ->check(wholeNumber(0, 3600))
        ->needs("--files");
    app.add_option("--files-refused-path", options.filesScript.refusedPath,
                   "with --files-refused-reads: the path read (names joined with /; any bytes)")
        ->needs("--files-refused-reads");
    app.add_option("--files-wait-change", options.filesScript.waitChangeSeconds,
                   "with --files: at the end, wait up to N seconds for a change note")
        ->check(wholeNumber(0, 3600))
        ->needs("--files");
    app.add_option("--files-change-folder", options.filesScript.changeFolder,
                   "with --files-wait-change: the folder the note must name")
        ->needs("--files");
    app.add_option("--files-change-count", options.filesScript.changeCount,
                   "with --files-wait-change: wait for N such notes one after another, each within the wait, "
                   "printing every access state the display sends again meanwhile")
        ->check(wholeNumber(1, 1000))
        ->needs("--files-wait-change");
    app.add_option("--files-seed", options.filesSeed,
                   "with --files: the computer key's 32-byte seed in hexadecimal, to be the same computer again")
        ->needs("--files");
    app.add_option("--computer-name", options.computerName, "the name the greeting gives this computer (any bytes)")
        ->capture_default_str();
    app.add_option("--greeting-member", options.greetingMember,
                   "put a member of this name (any bytes), which no display reads, in the greeting");
    auto* greet = app.add_flag("--greet", options.greets,
                               "greet the display as a computer of a fresh installation and wait for its full greeting");
    app.add_option("--installation", options.installation,
                   "with --greet: greet as the installation of this UUID, to come back as the same computer")
        ->check(CLI::Validator(
            [](const std::string& text) { return Uuid::fromString(text) ? std::string() : "not a UUID: " + text; },
            "UUID"))
        ->needs(greet);
    app.add_flag("--until-goodbye", options.untilGoodbye,
                 "at the end, read the display's messages until it says goodbye, and print the reason");

    app.add_option("--sound", options.soundPackets,
                   "send this many 10 ms packets of a 1 kHz tone (16-bit stereo, 48 kHz), then half a second flagged silent "
                   "(with --until-goodbye the sound connection then stays open until the goodbye)")
        ->check(wholeNumber(0, most));
    auto* microphone = app.add_option("--microphone", options.microphonePackets,
                                      "after any pictures, print this many microphone packets and their age")
                           ->check(wholeNumber(0, most));
    app.add_option("--microphone-receive-window", options.microphoneReceiveWindow,
                   "the most bytes the microphone connection holds unread, the display's window while this computer "
                   "reads nothing: its receive buffer, set before it connects")
        ->check(wholeNumber(2048, 1 << 24))
        ->needs(microphone);
    auto* stall = app.add_option("--microphone-stall", options.microphoneStallSeconds,
                                 "stop reading the microphone for this many seconds (the control connection is still "
                                 "served), then print each packet's age and, at the end, how many came late")
                      ->check(wholeNumber(1, 3600))
                      ->needs(microphone);
    app.add_option("--microphone-stall-after", options.microphoneStallAfter,
                   "with --microphone-stall: the packets read before the stall")
        ->check(wholeNumber(0, most))
        ->capture_default_str()
        ->needs(stall);
    auto* camera = app.add_option("--camera", options.cameraFrames,
                                  "after any pictures, ask for the display's camera in its largest format and print "
                                  "this many camera frames")
                       ->check(wholeNumber(0, most));
    app.add_option("--camera-states", options.cameraStates,
                   "after any pictures, print the display's statements about its camera as they come, this many "
                   "(giving up after 30 s without one), without asking for the camera")
        ->check(wholeNumber(1, most));
    app.add_option("--camera-file", options.cameraFile, "write the received camera frames to this file as H.264 (Annex B)")
        ->needs(camera);

    auto* raw = app.add_option("--raw", options.video.rawFrames,
                               "announce a raw stream and send this many frames of a moving test pattern")
                    ->check(wholeNumber(0, most));
    std::string h264File;
    auto* h264 = app.add_option("--h264", h264File, "announce an H.264 stream and send this file's access units")
                     ->excludes(raw);
    std::string layout = "nv12";
    app.add_option("--layout", layout, "the raw frames' layout")
        ->check(CLI::IsMember({"nv12", "bgra"}))
        ->capture_default_str();
    std::string size = "1280x720";
    app.add_option("--size", size, "the pictures' size, WxH (2 to 16384 pixels a side)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return pictureSize(text) ? std::string() : "not a size WxH of 2 to 16384 pixels a side: " + text;
            },
            "WxH"))
        ->capture_default_str();
    app.add_option("--rate", options.video.rate, "frames (and tile updates) a second")
        ->check(wholeNumber(1, 1000))
        ->capture_default_str();
    app.add_option("--tiles", options.video.tileUpdates,
                   "with --greet and --h264: after the pictures, send this many BC7 tile updates of a test picture")
        ->check(wholeNumber(1, most))
        ->needs(greet)
        ->needs(h264);

    app.add_option("--speed-test", options.speedTest.bursts,
                   "with --greet: run a speed test of this many bursts on video stream 1 and print the report")
        ->check(wholeNumber(1, wire::SpeedTestStart::maximumBursts))
        ->needs(greet);
    app.add_option("--burst-bytes", options.speedTest.burstBytes, "the bytes of each speed-test burst")
        ->check(wholeNumber(1, wire::SpeedTestStart::maximumBurstBytes))
        ->capture_default_str();
    app.add_option("--print-input", options.printInputSeconds,
                   "with --greet: take the display's keyboard and mouse and print each sample until this many seconds "
                   "pass without a message")
        ->check(wholeNumber(1, most))
        ->needs(greet);
    app.add_option("--idle", options.idleSeconds, "with --greet: stay greeted without a stream for this many seconds")
        ->check(wholeNumber(1, most))
        ->needs(greet);
    auto* flood = app.add_option("--flood-time-probes", options.floodProbesSeconds,
                                 "with --greet: after the greeting, send time probes as fast as the connection takes "
                                 "them, 100 to a write, for this many seconds, and read nothing the display sends (the "
                                 "control connection's receive buffer 4 KiB, set before it connects); then print how "
                                 "many went and how the connection ended, and end")
                      ->check(wholeNumber(1, 3600))
                      ->needs(greet);
    app.add_option("--flood-writes", options.floodWritesPerSecond,
                   "with --flood-time-probes: at most this many writes of 100 probes a second")
        ->check(wholeNumber(1, 1'000'000))
        ->needs(flood);
    std::string repeatNames;
    for (const auto& row : repeatedMessageTable()) {
        repeatNames += fmt::format("{}{} ({})", repeatNames.empty() ? "" : ", ", row.name, row.state);
    }
    auto* repeat = app.add_option("--repeat", options.repeats.name,
                                  "with --greet: after the pictures, send one message kind again and again (a breath "
                                  "of 10 ms every 64), reading what the display says, then print how many went and "
                                  "how the connection ended; the greeting names the features the kind needs. One of: " +
                                      repeatNames)
                       ->check([](const std::string& name) {
                           return repeatedMessages(name) ? std::string() : "no repeat of that name";
                       })
                       ->needs(greet);
    app.add_option("--repeat-count", options.repeats.count, "with --repeat: send it this many times")
        ->check(wholeNumber(1, 10'000'000))
        ->capture_default_str()
        ->needs(repeat);
    app.add_option("--repeat-seconds", options.repeats.seconds, "with --repeat: send it for this many seconds instead")
        ->check(wholeNumber(1, 3600))
        ->needs(repeat);
    auto* churnConnections = app.add_flag(
        "--churn-connections", options.churn.connections,
        "with --greet: after the pictures, open and drop every kind of data connection in turn (picture, sound, "
        "microphone, camera and clipboard, each with the session's token, another token and none; a files connection "
        "proving the greeting's key and one proving another), keeping the session alive; then print how many the "
        "display answered, and end");
    churnConnections->needs(greet);
    auto* churnIdentities = app.add_flag(
        "--churn-identities", options.churn.identities,
        "connect again and again, greeting as a new installation with a new identity key each time once the display "
        "has greeted the connection provisionally, and drop the connection at once; then print how many greeted");
    churnIdentities->excludes(greet);
    app.add_option("--stall-greetings", options.churn.stalledGreetings,
                   "open this many connections at once, each sending the 28-byte fixed part of a sealed session offer "
                   "(which declares 64 bytes) and nothing more, and open again each one the display closes, for "
                   "--churn-seconds (10 s); then print how many the display held 3 s or longer at once from one "
                   "address")
        ->check(wholeNumber(1, 1024))
        ->excludes(greet)
        ->excludes(churnIdentities);
    app.add_option("--churn-count", options.churn.count, "with a churn: open this many connections")
        ->check(wholeNumber(1, 10'000'000))
        ->capture_default_str();
    app.add_option("--churn-seconds", options.churn.seconds,
                   "with a churn: churn for this many seconds instead; with --stall-greetings: stall for this long")
        ->check(wholeNumber(1, 3600));
    app.add_flag("--goodbye-for-update", options.leavesToUpdate,
                 "with --greet: end by saying goodbye because this computer quits to install its own update")
        ->needs(greet);
    app.add_flag("--goodbye-for-good", options.leavesForGood,
                 "with --greet: end by saying goodbye for good (disconnect), then print that it did and wait for "
                 "the display to close the connection")
        ->needs(greet);
    app.add_flag("--sleep-notice", options.sleepsAtEnd,
                 "with --greet: end by saying the computer goes to sleep and closing the connection")
        ->needs(greet);
    app.add_option("--screens-sleep", options.screensSleepSeconds,
                   "with --greet: name secureScreen in the greeting and end by saying the computer's screens sleep "
                   "(reason displaySleep), then stay connected this many seconds and print each message the display "
                   "sends by its kind (wakeRequest when it asks the computer to wake its screens)")
        ->check(wholeNumber(1, most))
        ->excludes("--sleep-notice")
        ->needs(greet);

    auto* power = app.add_flag("--power", options.power.shares,
                               "with --greet: name power in the greeting, and print the wake addresses and wake "
                               "port the display states")
                      ->needs(greet);
    auto* askSleep =
        app.add_option("--ask-sleep", options.power.askSleepSeconds,
                       "with --power: after the greeting, ask the display to sleep its screens (as a computer does "
                       "before it sleeps), say this computer's screens sleep, and stay connected this many seconds "
                       "printing each message the display sends")
            ->check(wholeNumber(1, most))
            ->needs(power)
            ->excludes("--screens-sleep");
    app.add_flag("--wake-before-sleep", options.power.wakesBeforeSleep,
                 "with --ask-sleep: just before the request, say this computer is awake, asleep (a sleep notice "
                 "without a reason) and awake again, all within a millisecond of the request")
        ->needs(askSleep);
    app.add_option("--wake-call", options.power.wakeCallSeconds,
                   "with --ask-sleep: then send a wake call to the wake port the display stated (UDP, to the "
                   "display's address), say this computer is awake, and stay this many seconds more")
        ->check(wholeNumber(1, most))
        ->needs(askSleep);
    app.add_flag("--close-app", options.closesApp,
                 "with --greet: name closeApp in the greeting and, at the end, ask the display to close its "
                 "program, then print its goodbye")
        ->needs(greet);

    bool sendsCursor = false;
    auto* cursor = app.add_flag("--cursor", sendsCursor,
                                "with --greet and --raw or --h264: send a pointer, a 32 x 32 magenta (255, 0, 255) square "
                                "inside a 2-pixel black border, drawn 5 % of the picture's width wide and square, its "
                                "hot spot at its top left; its shape with the first frame, then its position with each "
                                "frame but the last: from the middle row's left edge to the right, 1/100 of the width a "
                                "frame, back at the left after 100 frames; hidden with the last frame")
                       ->needs(greet);
    std::string cursorAt;
    app.add_option("--cursor-at", cursorAt, "with --cursor: keep the hot spot at X,Y, fractions (0 to 1) of the "
                                            "picture's width and height from its top left")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return pictureFractions(text) ? std::string() : "not a place X,Y of fractions from 0 to 1: " + text;
            },
            "X,Y"))
        ->needs(cursor);
    int hideAfter = 0;
    app.add_option("--cursor-hide-after", hideAfter,
                   "with --cursor: say the pointer hidden with the N-th frame (and no longer place it) instead of the last")
        ->check(wholeNumber(1, most))
        ->needs(cursor);
    std::string placement;
    app.add_option("--placement", placement,
                   "with --greet: ask the display (naming pictureInPicture in the greeting) to show this computer "
                   "in picture in picture or full screen: with pictures once they went on for two seconds (or with "
                   "the last of fewer), without right after the greeting")
        ->check(CLI::IsMember({"pip", "full"}))
        ->needs(greet);
    app.add_flag("--overlay", options.messages.showsOverlay,
                 "with --greet: ask for the statistics overlay on this computer's picture right after the greeting")
        ->needs(greet);
    auto* wakeAddresses =
        app.add_option_function<std::vector<std::string>>(
               "--wake-addresses",
               [&options](const std::vector<std::string>& addresses) {
                   for (const auto& address : addresses) {
                       options.messages.wakeAddresses.push_back(*hardwareAddress(address));
                   }
               },
               "with --greet: state these hardware addresses (aa:bb:cc:dd:ee:ff, joined by commas) right after the "
               "greeting, naming computerWake in it; the display takes them only over a sealed control connection, "
               "and only unicast addresses that are not all zeros")
            ->delimiter(',')
            ->check(CLI::Validator(
                [](const std::string& text) {
                    return hardwareAddress(text) ? std::string() : "not a hardware address: " + text;
                },
                "MAC[,MAC]"))
            ->needs(greet);
    auto* desktop = app.add_flag("--desktop-control", options.messages.controlsDesktop,
                                 "with --greet and --raw or --h264: name desktopControl in the greeting, ask to control "
                                 "the display's desktop once the pictures went on for two seconds (or with the last of "
                                 "fewer), and print each desktop control state the display answers with and the "
                                 "milliseconds it took, until it is settled or 5 s pass")
                        ->needs(greet);
    app.add_option_function<std::vector<std::string>>(
           "--desktop-keys",
           [&options](const std::vector<std::string>& keys) {
               for (const auto& key : keys) {
                   options.messages.desktopKeys.push_back(*desktopKey(key));
               }
           },
           "with --desktop-control: once control is active, type these keys (joined by commas), each a USB usage in "
           "hexadecimal with the modifiers its samples name after a + (0x05+shift), as a keyDown and a keyUp in one "
           "desktop input message; no modifier key is sent for them")
        ->delimiter(',')
        ->check(CLI::Validator(
            [](const std::string& text) { return desktopKey(text) ? std::string() : "not a key USAGE[+MODIFIER]: " + text; },
            "KEY[,KEY]"))
        ->needs(desktop);
    app.add_option("--desktop-repeat", options.messages.desktopRepeatSeconds,
                   "with --desktop-keys: wait up to N seconds (not 5) for a settled state, then type the keys again "
                   "every 250 ms while control stays active, for up to N seconds, printing each state the display "
                   "sends meanwhile and the milliseconds since the last keys were typed; once control ends, type them for a "
                   "second more")
        ->check(wholeNumber(1, 3600))
        ->needs("--desktop-keys");
    app.add_option("--desktop-ask-delay", options.messages.desktopAskDelayMilliseconds,
                   "with --desktop-control: wait N milliseconds more before asking")
        ->check(wholeNumber(0, 600'000))
        ->needs(desktop);
    app.add_option("--desktop-withdraw-after", options.messages.desktopWithdrawMilliseconds,
                   "with --desktop-control: ask to stop N milliseconds after asking, whatever the display "
                   "answered meanwhile, and print the states it sends for a second more")
        ->check(wholeNumber(0, 600'000))
        ->needs(desktop);
    app.add_option("--desktop-flood", options.messages.desktopFloodSeconds,
                   "with --desktop-control: instead of asking once, ask and ask to stop back to back for N "
                   "seconds (10 ms apart every 64 times), counting the display's answers, and print how many times")
        ->check(wholeNumber(1, 3600))
        ->needs(desktop);
    app.add_option("--desktop-burst", options.messages.desktopBurstPairs,
                   "with --desktop-control: once control is active, send N presses and releases back to back, "
                   "each pair in a desktop input message of its own (three letters, then a mouse button, in "
                   "turn; 2 ms apart every 128 messages), then keep control for 5 s")
        ->check(wholeNumber(1, 1'000'000))
        ->needs(desktop);
    app.add_option("--identity-seed", options.identitySeed,
                   "with --greet: name the identity key of this 32-byte seed (64 hexadecimal digits) in the "
                   "greeting, so that the display knows the computer by its key, without proving it (the display "
                   "honours an earlier approval only for a key proven on a files connection: --files --files-seed)")
        ->check(CLI::Validator([](const std::string& text) { return isSeed(text) ? std::string() : "not a seed: " + text; },
                               "HEX"))
        ->needs(greet);
    app.add_option("--wake-port", options.messages.wakePort,
                   "with --wake-addresses: the port of this computer's wake-call listener (the display keeps only "
                   "49152 to 65535)")
        ->check(wholeNumber(1, 65535))
        ->needs(wakeAddresses);

    try {
        app.parse(argc, argv);
        if (browse->count() == 0 && (host->count() == 0 || port->count() == 0)) {
            throw CLI::ValidationError("the display", "give its HOST and PORT, or --browse TYPE");
        }
        if (cursor->count() > 0 && raw->count() == 0 && h264->count() == 0) {
            throw CLI::RequiresError("--cursor", "--raw or --h264");
        }
        if (desktop->count() > 0 && raw->count() == 0 && h264->count() == 0) {
            throw CLI::RequiresError("--desktop-control", "--raw or --h264");
        }
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ReadOptions{std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        fmt::print(stderr, "orvane-test-computer: {}\n{}\nRun with --help for every option.\n", error.what(),
                   usageLines);
        return ReadOptions{std::nullopt, 2};
    }
    if (browse->count() > 0) {
        options.browsed = DNSServiceType::make(browsed);
        if (!options.browsed) {
            fmt::print(stderr, "orvane-test-computer: --browse: not a service type: {}\nRun with --help for every option.\n",
                       browsed);
            return ReadOptions{std::nullopt, 2};
        }
    }
    options.sealsData = !controlOnly;
    options.versions.current = static_cast<std::uint16_t>(version);
    options.versions.oldestUnderstood = std::min<std::uint16_t>(options.versions.oldestUnderstood, options.versions.current);
    if (h264->count() > 0) {
        options.video.h264File = h264File;
    }
    options.video.layout = layout == "bgra" ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
    if (sendsCursor) {
        ComputerMessagesPlan::Pointer pointer;
        if (!cursorAt.empty()) {
            pointer.at = pictureFractions(cursorAt);
        }
        if (hideAfter > 0) {
            pointer.hideAfter = hideAfter;
        }
        options.messages.pointer = pointer;
    }
    if (!placement.empty()) {
        options.messages.placement =
            placement == "pip" ? wire::WireStagePresentation::pictureInPicture : wire::WireStagePresentation::fullScreen;
    }
    const auto [width, height] = *pictureSize(size);
    options.video.width = width;
    options.video.height = height;
    return ReadOptions{std::move(options), 0};
}

} // namespace ov::testcomputer
