#pragma once

#include "transport/admission/Newcomer.h"
#include "transport/admission/AdmissionTerms.h"
#include "transport/channel/ClosableConnection.h"
#include "wire/framing/MessageReader.h"

#include <functional>
#include <memory>

namespace ov {

class ByteChannel;
class ChannelDisplayPeerConnection;
class ClockService;
class LogSink;
class SealedChannel;
class SessionTable;

/// A data connection object built by the router, and what to do once its session adopted it.
struct BuiltDataConnection {
    std::shared_ptr<ClosableConnection> connection;
    std::function<void()> start;
};

/// How the router builds each kind of data connection over a proven channel: the reader already
/// stands after the preamble, the sealing is the join's (none for a plain connection), and `log`
/// the log of the computer whose session the connection joins, which the connection writes through. A kind
/// without a maker is closed as having no session to attach to. Clipboard connections need no maker:
/// the router builds them itself, never sealed.
struct DataConnectionMakers {
    using Make = std::function<BuiltDataConnection(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                   std::shared_ptr<SealedChannel> sealing, std::uint8_t streamIndex,
                                                   std::shared_ptr<LogSink> log)>;
    /// Builds nothing for a channel that cannot carry files (the router then refuses it).
    using MakeFiles =
        std::function<BuiltDataConnection(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                          const FilesChallenge& challenge, std::shared_ptr<LogSink> log)>;
    Make video;
    Make sound;
    Make microphone;
    Make camera;
    MakeFiles files;
};

/// Decides what a proven connection becomes: a control connection that the admission admits starts
/// a session (entered in the session table and returned); every other connection attaches to the
/// live session of its token and security mode, or is closed. When it returns, the channel has an
/// owner or has been closed.
class ProvenConnectionRouter {
public:
    static constexpr std::int64_t defaultReadLength = 262'144;
    static constexpr std::int64_t defaultSoundReadLength = 65'536;

    ProvenConnectionRouter(std::shared_ptr<SessionTable> sessions, std::shared_ptr<ClockService> clock,
                           std::shared_ptr<LogSink> log, DataConnectionMakers makers = {});

    const std::shared_ptr<SessionTable>& sessions() const noexcept { return sessions_; }

    std::shared_ptr<ChannelDisplayPeerConnection> route(const std::shared_ptr<ByteChannel>& channel, Newcomer::Proven proven,
                                                        const AdmissionTerms& admission) const;

private:
    // Each writes about the connection through `log`, the log of its computer, known so far by
    // its address; a control connection's peer is handed it too. A data connection whose token
    // names a session that its computer greeted on writes through that computer's log instead.
    std::shared_ptr<ChannelDisplayPeerConnection> routeControl(const std::shared_ptr<ByteChannel>& channel,
                                                               const Newcomer::Proven& proven,
                                                               const AdmissionTerms& admission,
                                                               const std::shared_ptr<LogSink>& log) const;
    void routeData(const std::shared_ptr<ByteChannel>& channel, Newcomer::Proven proven,
                   const std::shared_ptr<LogSink>& log) const;
    void routeFiles(const std::shared_ptr<ByteChannel>& channel, const Newcomer::Proven& proven,
                    const std::shared_ptr<LogSink>& log) const;

    std::shared_ptr<SessionTable> sessions_;
    std::int64_t readLength_ = defaultReadLength;
    std::int64_t soundReadLength_ = defaultSoundReadLength;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    DataConnectionMakers makers_;
};

} // namespace ov
