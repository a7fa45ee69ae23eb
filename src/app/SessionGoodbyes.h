#pragma once

#include "application/registry/RoutedSession.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ov::app {

/// Which computers' goodbyes are still being said when the role quits. The registry waits for the
/// goodbyes only until its farewell limit and the process ends soon after; a session that had not
/// finished its goodbye by then (it was busy with earlier inputs, or its computer did not take the
/// farewell) leaves its computer without one, and the log is to say so.
///
/// `watch` wraps the registry's session maker: every session it makes counts from the moment its
/// quit is asked until its quit returns (its farewells written, or their failure logged by the
/// session). Thread-safe; sessions are held weakly, and the maker holds this object.
class SessionGoodbyes : public std::enable_shared_from_this<SessionGoodbyes> {
public:
    RoutedSessionMaker watch(RoutedSessionMaker make);
    /// The computers whose session was asked to quit and has not yet returned from it.
    std::vector<InstallationID> unsaid() const;

    class Watched;

private:
    void add(const std::shared_ptr<Watched>& session);

    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<Watched>> sessions_;
};

} // namespace ov::app
