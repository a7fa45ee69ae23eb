#pragma once

#include <asio/any_io_executor.hpp>
#include <cstdint>

namespace ov {

class DNSServiceBrowseSession;
struct DNSServiceBrowseEvent;

/// What a browse session needs of its owner: an actor, held through a shared pointer, on whose
/// executor the session and every reply run. The session holds it weakly.
class DNSServiceBrowseOwner {
public:
    virtual ~DNSServiceBrowseOwner() = default;

    virtual DNSServiceBrowseSession& browseSession() = 0;
    /// Receives each event, synchronously, on the owner's executor.
    virtual void browseReported(const DNSServiceBrowseEvent& event) = 0;
    /// The owner's executor (its strand).
    virtual asio::any_io_executor browseExecutor() const = 0;

    // The session's own work, entered on the owner's executor.
    void browseReplyWaiting(std::uint64_t number);
    void browseRestartDue();
    void browseDenialWindowEnded(std::uint64_t number);
};

} // namespace ov
