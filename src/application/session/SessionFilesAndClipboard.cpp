#include "application/session/SessionFilesAndClipboard.h"

#include "ports/clipboard/ClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/listener/DisplayPeerConnection.h"

namespace ov {

SessionFilesAndClipboard::SessionFilesAndClipboard(const DisplaySessionEnvironment& environment,
                                                   InstallationID computer, SessionFilesAndClipboardHost& host)
    : environment_(environment), computer_(computer), host_(host) {}

asio::awaitable<void> SessionFilesAndClipboard::handle(SessionInputs::Files& input) {
    auto files = std::move(input.files);
    const auto connection = input.connection;
    const auto* handshake = host_.handshake(connection);
    if (handshake) {
        // Admitted only once the computer proved its key (signed the files handshake with it) in
        // the session of this control connection: the key is the computer's there, whether or not
        // its files are served.
        provenKeys_.insert_or_assign(connection, files->computerKey());
    }
    const auto facts = handshake ? handshake->computer() : std::nullopt;
    if (!environment_.files || !facts || !host_.showsComputer(connection)) {
        files->close();
        co_return;
    }
    environment_.log->info(LogCategory::displaySession, "Computer " + computer_.uuidString() +
                                                            " opened its files connection on " +
                                                            connection.uuidString());
    co_await environment_.files->serve(std::move(files), facts->peer, environment_.log);
}

asio::awaitable<void> SessionFilesAndClipboard::handle(SessionInputs::ClipboardChannel& input) {
    auto channel = std::move(input.channel);
    const auto connection = input.connection;
    const auto* handshake = host_.handshake(connection);
    const auto facts = handshake ? handshake->computer() : std::nullopt;
    if (!environment_.clipboard || !facts || !handshake->isComputerAccepted() || !handshake->shares().clipboard) {
        channel->close();
        co_return;
    }
    co_await environment_.clipboard->serve(std::move(channel), facts->peer);
}

asio::awaitable<void> SessionFilesAndClipboard::handle(const SessionInputs::FilesSharingChanged&) {
    for (const auto& id : host_.connectionIDs()) {
        tellFiles(id);
    }
    return session::done();
}

void SessionFilesAndClipboard::tellFiles(const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    if (!environment_.files || !handshake) {
        return;
    }
    if (const auto statement = handshake->filesStatement(environment_.files->sharing())) {
        host_.sendStatement(*statement, connection);
    }
}

void SessionFilesAndClipboard::followStage() {
    for (const auto& id : host_.connectionIDs()) {
        auto* handshake = host_.handshake(id);
        auto* peer = host_.peer(id);
        if (!handshake || !peer) {
            continue;
        }
        const auto key = environment_.files && host_.showsComputer(id) ? handshake->computerFilesKey() : std::nullopt;
        if (key.has_value() != admitsFiles_.contains(id)) {
            if (key) {
                admitsFiles_.insert(id);
            } else {
                admitsFiles_.erase(id);
            }
            peer->admitFilesConnections(key);
        }
    }
}

void SessionFilesAndClipboard::connectionForgotten(const ConnectionID& connection) {
    admitsFiles_.erase(connection);
    provenKeys_.erase(connection);
}

std::optional<PeerIdentityKey> SessionFilesAndClipboard::provenKey(const ConnectionID& connection) const {
    const auto found = provenKeys_.find(connection);
    if (found == provenKeys_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace ov
