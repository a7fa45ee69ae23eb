/*
 * Checks what the advertiser hands to its registrar on each call, with a registrar that only
 * records. The advertiser owns the registrar, so the test reads the registrations through a shared
 * vector. Each call is a coroutine that makes progress only when the step executor is run.
 */
#include "computer/remote/discovery/RemoteServiceAdvertiser.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "discovery/DNSServiceTextRecord.h"
#include "discovery/DNSServiceType.h"
#include "discovery/ServiceRegistrar.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::remote_service_advertiser_test {
namespace {

/// Keeps what each registration announced.
class RemoteRecordingRegistrar final : public ServiceRegistrar {
public:
    struct Registered {
        std::string type;
        ServiceRegistration registration;
    };
    // The vector is shared because the registrar itself is moved into the advertiser, after which
    // the test can no longer reach it.
    explicit RemoteRecordingRegistrar(std::shared_ptr<std::vector<Registered>> registered)
        : registered_(std::move(registered)) {}
    // The handler is dropped, so no later reply ever arrives; the advertiser sees only the
    // immediate success of registerService.
    void setReplyHandler(ReplyHandler) override {}
    DNSServiceOutcome registerService(std::uint64_t, const DNSServiceType& type,
                                      const ServiceRegistration& registration, std::uint32_t) override {
        registered_->push_back({type.rawValue(), registration});
        return DNSServiceOutcome::success();
    }
    DNSServiceOutcome updateTextRecord(std::uint64_t, const std::vector<std::uint8_t>&) override {
        return DNSServiceOutcome::success();
    }
    void remove(std::uint64_t) override {}

private:
    std::shared_ptr<std::vector<Registered>> registered_;
};

TEST(RemoteServiceAdvertiser, EveryCallRegistersTheRemoteTypeAnewUnderAFreshRandomName) {
    // The advertiser is built from the executor, clock and log, so it is declared after them and
    // destroyed before them.
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    auto registered = std::make_shared<std::vector<RemoteRecordingRegistrar::Registered>>();
    RemoteServiceAdvertiser advertiser(step.executor(), clock, log,
                                       std::make_unique<RemoteRecordingRegistrar>(registered));
    const RemoteTextRecord text{{"v", {1, 2}}};
    for (int call = 0; call < 2; ++call) {
        asio::co_spawn(step.executor(), advertiser.advertise(7000, text), asio::detached);
        // Runs the spawned call as far as it can go. Without this, nothing would have been
        // registered when the loop ends.
        step.runReady();
    }
    // The second call must add a registration of its own and not just update the text record of
    // the first.
    ASSERT_EQ(registered->size(), 2U);
    for (const auto& [type, registration] : *registered) {
        EXPECT_EQ(type, DNSServiceType::remote().rawValue());
        EXPECT_EQ(registration.name.size(), 8U);
        EXPECT_EQ(registration.port, 7000);
        EXPECT_EQ(registration.textRecord, DNSServiceTextRecord::encodeBytes({{"v", {1, 2}}}));
        // No interface is set, so the registration is not tied to one.
        EXPECT_FALSE(registration.interface);
    }
    EXPECT_NE((*registered)[0].registration.name, (*registered)[1].registration.name);
}

} // namespace
} // namespace ov::remote_service_advertiser_test
