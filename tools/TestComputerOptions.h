#pragma once

#include "TestComputerChurn.h"
#include "TestComputerFiles.h"
#include "TestComputerMessages.h"
#include "TestComputerPower.h"
#include "TestComputerRepeats.h"
#include "TestComputerSource.h"
#include "TestComputerSpeedTest.h"
#include "TestComputerVideo.h"

#include "discovery/DNSServiceType.h"
#include "wire/control/ProtocolVersions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov::testcomputer {

/// Everything the command line asks of the test computer.
struct TestComputerOptions {
    /// Where the display is: `host` and `port`, or found by browsing for `browsed` (the instance
    /// named `browsedName` if given) for at most `waitSeconds`.
    std::string host;
    std::uint16_t port = 0;
    std::optional<DNSServiceType> browsed;
    std::optional<std::string> browsedName;
    int waitSeconds = 10;
    /// The local address each connection is made from.
    SourceAddresses from;

    bool sealed = false;
    bool sealsData = true;
    wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild();
    int count = 1;
    bool files = false;
    /// With `files`: the requests to make once let in; the computer key's seed in hexadecimal
    /// (none: a fresh key).
    FilesScript filesScript;
    std::optional<std::string> filesSeed;
    /// The seed, in hexadecimal, of the identity key the greeting names
    /// (none: no key, unless files name theirs).
    std::optional<std::string> identitySeed;
    bool greets = false;
    /// The name the greeting gives this computer.
    std::string computerName = "Test Computer";
    /// The installation the greeting names (a UUID), to come back as the same computer; none: a
    /// fresh one.
    std::optional<std::string> installation;
    /// A member of this name the greeting carries besides its own, which no display reads.
    std::optional<std::string> greetingMember;
    bool untilGoodbye = false;
    int soundPackets = 0;
    int microphonePackets = 0;
    /// With `microphonePackets`: the most the microphone connection holds unread, its receive
    /// buffer (none: the system's); and a stall: after `microphoneStallAfter` packets it reads
    /// nothing for this many seconds.
    std::optional<int> microphoneReceiveWindow;
    int microphoneStallSeconds = 0;
    int microphoneStallAfter = 50;
    int cameraFrames = 0;
    /// How many of the display's statements about its camera to print as they come, without asking for it.
    int cameraStates = 0;
    /// Where the received camera frames go as an H.264 stream (Annex B); none: nowhere.
    std::string cameraFile;
    int printInputSeconds = 0;
    int idleSeconds = 0;
    /// After the greeting, send time probes as fast as it can (100 to a write) for this many seconds
    /// and read nothing, its control connection's receive buffer 4 KiB (0: not).
    int floodProbesSeconds = 0;
    /// With `floodProbesSeconds`: the most writes of 100 probes a second (0: as fast as the
    /// connection takes them).
    int floodWritesPerSecond = 0;
    bool sleepsAtEnd = false;
    /// At the end, say the computer's screens sleep and stay connected this many seconds, printing
    /// what the display sends (0: not).
    int screensSleepSeconds = 0;
    /// At the end, say goodbye because this computer quits to install its own update.
    bool leavesToUpdate = false;
    /// At the end, say goodbye for good (disconnect): the display forgets how to wake it.
    bool leavesForGood = false;
    /// Power shared with the display: its wake addresses printed, its screens asked to sleep.
    PowerPlan power;
    /// Name "closeApp" in the greeting and, at the end, ask the display to close its program, then
    /// read until its goodbye.
    bool closesApp = false;
    VideoPlan video;
    SpeedTestPlan speedTest;
    /// The pointer, placement, overlay and wake addresses it states.
    ComputerMessagesPlan messages;
    /// After the greeting (and the pictures, if any): one message kind of the repeat table sent
    /// again and again.
    RepeatPlan repeats;
    ChurnPlan churn;
};

/// The options of a command line, or the exit status after the help (0) or after saying what is
/// wrong with the command line (2): an unknown option, a number that is not one or out of its range,
/// an option without the one it needs.
struct ReadOptions {
    std::optional<TestComputerOptions> options;
    int exitStatus = 0;
};
ReadOptions readOptions(int argc, char** argv);

} // namespace ov::testcomputer
