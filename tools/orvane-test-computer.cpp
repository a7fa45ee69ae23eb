// orvane-test-computer: plays a computer against a display over TCP. It connects, sends the
// connection preamble (plain, or a session offer with its own X25519 key), completes the
// handshake, sends one control message and prints what the display sends back. With --files it
// then opens a sealed files connection of the session under a fresh computer key (printed, so that
// the display can be told to admit it), asks for the access state and prints the files messages
// that come back.
//
//   orvane-test-computer HOST PORT [--sealed] [--control-only] [--version N] [--count N] [--files]

#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/control/HealthBeat.h"

#include <fmt/format.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: orvane-test-computer HOST PORT [--sealed] [--control-only] [--version N] [--count N] [--files]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ov;
    if (argc < 3) {
        return usage();
    }
    const std::string host = argv[1];
    const int port = std::atoi(argv[2]);
    bool sealed = false;
    bool sealsData = true;
    wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild();
    int count = 1;
    bool files = false;
    for (int index = 3; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--sealed") {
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
        } else {
            return usage();
        }
    }
    if (port <= 0 || port > 65535 || (files && !sealed)) {
        return usage();
    }
    try {
        computer::TestComputerConnection connection(host, static_cast<std::uint16_t>(port));
        const auto token = wire::SessionToken::random();
        if (sealed) {
            const auto outcome = connection.openSealed(token, sealsData);
            if (!outcome.session) {
                fmt::print("refused: the display answered {} bytes of preamble without a session answer\n",
                           outcome.refusal ? outcome.refusal->length() : 0);
                return 1;
            }
            fmt::print("sealed session with display installation {}\n", outcome.session->displayInstallation.uuidString());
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
