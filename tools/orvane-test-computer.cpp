// orvane-test-computer: plays a computer against a display over TCP. It connects, sends the
// connection preamble (plain, or a session offer with its own X25519 key), completes the
// handshake, sends one control message and prints what the display sends back. With --files it
// then opens a sealed files connection of the session under a fresh computer key (printed, so that
// the display can be told to admit it), asks for the access state and prints the files messages
// that come back. With --sound, --microphone or --camera it opens that connection of the session
// (joined when the session seals its data) and sends N sound packets, or prints the N microphone
// packets or camera frames it receives. With --browse it first finds the display on the local
// network: it browses for the service type through the Avahi daemon, resolves the first instance
// (the one named NAME with --name) and connects to it.
//
//   orvane-test-computer HOST PORT [OPTIONS]
//   orvane-test-computer --browse TYPE [--name NAME] [--wait SECONDS] [OPTIONS]
//   OPTIONS: [--sealed] [--control-only] [--version N] [--count N] [--files]
//            [--sound N] [--microphone N] [--camera N]

#include "core/logging/LogSink.h"
#include "discovery/AvahiDNSServiceDaemon.h"
#include "discovery/ServiceInstanceFinder.h"
#include "platform/clock/UptimeClock.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/control/HealthBeat.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: orvane-test-computer HOST PORT [OPTIONS]\n"
                 "       orvane-test-computer --browse TYPE [--name NAME] [--wait SECONDS] [OPTIONS]\n"
                 "OPTIONS: [--sealed] [--control-only] [--version N] [--count N] [--files]\n"
                 "         [--sound N] [--microphone N] [--camera N]\n";
    return 2;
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

/// Where the display was found, or none after saying why not.
std::optional<std::pair<std::string, std::uint16_t>> browseForDisplay(const ov::BonjourServiceType& type,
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

} // namespace

int main(int argc, char** argv) {
    using namespace ov;
    if (argc < 3) {
        return usage();
    }
    std::string host;
    int port = 0;
    std::optional<BonjourServiceType> browsed;
    std::optional<std::string> browsedName;
    int wait = 10;
    if (std::string(argv[1]) == "--browse") {
        browsed = BonjourServiceType::make(argv[2]);
        if (!browsed) {
            std::cerr << "not a service type: " << argv[2] << "\n";
            return usage();
        }
    } else {
        host = argv[1];
        port = std::atoi(argv[2]);
    }
    bool sealed = false;
    bool sealsData = true;
    wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild();
    int count = 1;
    bool files = false;
    int soundPackets = 0;
    int microphonePackets = 0;
    int cameraFrames = 0;
    for (int index = 3; index < argc; ++index) {
        const std::string option = argv[index];
        if (browsed && option == "--name" && index + 1 < argc) {
            browsedName = argv[++index];
        } else if (browsed && option == "--wait" && index + 1 < argc) {
            wait = std::atoi(argv[++index]);
        } else if (option == "--sealed") {
            sealed = true;
        } else if (option == "--control-only") {
            sealsData = false;
        } else if (option == "--version" && index + 1 < argc) {
            versions.current = static_cast<std::uint16_t>(std::atoi(argv[++index]));
            versions.oldestUnderstood = std::min<std::uint16_t>(versions.oldestUnderstood, versions.current);
        } else if (option == "--files") {
            files = true;
        } else if (option == "--count" && index + 1 < argc) {
            count = std::atoi(argv[++index]);
        } else if (option == "--sound" && index + 1 < argc) {
            soundPackets = std::atoi(argv[++index]);
        } else if (option == "--microphone" && index + 1 < argc) {
            microphonePackets = std::atoi(argv[++index]);
        } else if (option == "--camera" && index + 1 < argc) {
            cameraFrames = std::atoi(argv[++index]);
        } else {
            return usage();
        }
    }
    if (files && !sealed) {
        return usage();
    }
    if (browsed) {
        if (wait <= 0) {
            return usage();
        }
        const auto found = browseForDisplay(*browsed, browsedName, wait);
        if (!found) {
            return 1;
        }
        host = found->first;
        port = found->second;
    }
    if (port <= 0 || port > 65535) {
        return usage();
    }
    try {
        computer::TestComputerConnection connection(host, static_cast<std::uint16_t>(port));
        const auto token = wire::SessionToken::random();
        std::optional<SessionSecret> secret;
        if (sealed) {
            const auto outcome = connection.openSealed(token, sealsData);
            if (!outcome.session) {
                fmt::print("refused: the display answered {} bytes of preamble without a session answer\n",
                           outcome.refusal ? outcome.refusal->length() : 0);
                return 1;
            }
            fmt::print("sealed session with display installation {}\n", outcome.session->displayInstallation.uuidString());
            if (sealsData) {
                secret = outcome.session->secret;
            }
        } else {
            const auto answer = connection.openPlain(token, wire::ChannelKind::control(), versions);
            if (answer.security) {
                fmt::print("refused: the display requires encryption\n");
                return 1;
            }
            fmt::print("plain session, display protocol {}\n", answer.versions.current);
        }
        wire::HealthBeat beat;
        beat.captureRate = 60;
        connection.sendControl(wire::ControlMessage(beat));
        fmt::print("sent a health beat\n");
        for (int received = 0; received < count; ++received) {
            const auto message = connection.receiveControl();
            fmt::print("received message of kind {}\n", static_cast<unsigned>(message.message.kind()));
        }
        if (files) {
            const SigningIdentitySeedFactory identities;
            const auto seed = identities.makeSeed();
            const auto key = identities.identityKey(seed);
            std::string text;
            for (const auto byte : key->bytes) {
                text += fmt::format("{:02x}", byte);
            }
            fmt::print("computer files key {}\n", text);
            computer::TestComputerConnection filesConnection(host, static_cast<std::uint16_t>(port));
            const auto session = filesConnection.openFiles(token, seed);
            fmt::print("files connection sealed with display installation {}\n", session.display.installationID.uuidString());
            filesConnection.sendFiles(wire::FilesMessage{wire::FilesAsk{}});
            fmt::print("sent a files ask\n");
            for (int received = 0; received < count; ++received) {
                const auto answer = filesConnection.receiveFiles();
                if (const auto* message = std::get_if<wire::FilesMessage>(&answer)) {
                    fmt::print("received files message of kind {}\n", static_cast<unsigned>(message->kind()));
                } else {
                    fmt::print("received {} bytes of file content\n",
                               std::get<computer::TestComputerConnection::ReceivedFileContent>(answer).bytes.size());
                }
            }
        }
        const auto openData = [&](wire::ChannelKind kind) {
            auto data = std::make_unique<computer::TestComputerConnection>(host, static_cast<std::uint16_t>(port));
            if (secret) {
                data->join(token, kind, *secret);
            } else {
                data->openPlain(token, kind);
            }
            return data;
        };
        if (soundPackets > 0) {
            auto sound = openData(wire::ChannelKind::sound());
            const std::vector<std::uint8_t> silence(480 * 2 * 2); // 10 ms of stereo at 48 kHz
            for (int index = 0; index < soundPackets; ++index) {
                wire::SoundPacketHeader header;
                header.frameCount = 480;
                header.sequence = static_cast<std::uint32_t>(index);
                header.firstFrameIndex = static_cast<std::uint64_t>(index) * 480;
                sound->sendSound(header, silence);
            }
            fmt::print("sent {} sound packets\n", soundPackets);
        }
        if (microphonePackets > 0) {
            auto microphone = openData(wire::ChannelKind::microphone());
            for (int index = 0; index < microphonePackets; ++index) {
                const auto packet = microphone->receiveMicrophonePacket();
                fmt::print("received microphone packet {} of {} bytes\n", packet.header.sequence, packet.samples.size());
            }
        }
        if (cameraFrames > 0) {
            auto camera = openData(wire::ChannelKind::camera());
            for (int index = 0; index < cameraFrames; ++index) {
                const auto frame = camera->receiveCameraFrame();
                fmt::print("received camera frame {} of {} bytes\n", frame.header.sequence,
                           frame.parameterSets.size() + frame.accessUnit.size());
            }
        }
        return 0;
    } catch (const computer::TestComputerConnection::Failure& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    } catch (const SealingFailure& failure) {
        fmt::print(stderr, "the display's answer did not check out: {}\n", failure.description());
    } catch (const std::exception& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    }
    return 1;
}
