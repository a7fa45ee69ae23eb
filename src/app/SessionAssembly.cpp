#include "app/SessionAssembly.h"

namespace ov::app {

namespace {

/// Until real sessions are assembled here, a greeted computer is not served: its connection is
/// closed as soon as the registry routes it.
class UnservedSession final : public RoutedSession {
public:
    asio::awaitable<void> start() override { co_return; }
    bool bind(RoutedConnection) override { return false; }
    void post(RoutedSessionInput) override {}
    bool retireIfIdle() override { return true; }
    void finishInputs() override {}
    asio::awaitable<void> quit(wire::WireGoodbyeReason) override { co_return; }
};

} // namespace

RoutedSessionMaker SessionAssembly::maker(Inputs) {
    return [](RoutedSessionSeed) -> std::shared_ptr<RoutedSession> { return std::make_shared<UnservedSession>(); };
}

DisplayFeatureOffers SessionAssembly::offers() { return DisplayFeatureOffers{}; }

} // namespace ov::app
