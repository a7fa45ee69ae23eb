/*
 * Plays the system's DNS service for tests without any network. Each successful start() leaves its
 * request, readiness and an ended flag in a State shared with the test, which then delivers
 * replies through that readiness. The reference given back sets the flag when it is destroyed, so
 * a test can see that an operation was really ended. The free functions at the end build the
 * replies to deliver.
 */
#pragma once

#include "discovery/DNSServiceDaemon.h"
#include "discovery/ReplyReadiness.h"

#include <deque>
#include <memory>
#include <vector>

namespace ov {

/// Records every started operation with its readiness, so a test can deliver replies as the
/// daemon's thread would; refuses starts with scripted outcomes.
class FakeDNSServiceDaemon final : public DNSServiceDaemon {
public:
    // Copies share the readiness and the flag, so a copy stays usable when later starts make the
    // vector grow.
    struct Started {
        DNSServiceRequest request;
        std::shared_ptr<ReplyReadiness> readiness;
        std::shared_ptr<bool> ended;

        void reply(DNSServiceReply reply) const { readiness->deliver(std::move(reply)); }
    };
    struct State {
        std::vector<Started> started;
        /// Answers of the next starts, in order; success once empty.
        std::deque<DNSServiceOutcome> outcomes;
        std::size_t refused = 0;
    };

    explicit FakeDNSServiceDaemon(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::expected<std::unique_ptr<DNSServiceReference>, DNSServiceOutcome>
    start(const DNSServiceRequest& request, std::shared_ptr<ReplyReadiness> readiness) override {
        // A scripted success is used up and then starts normally, so it can stand between
        // refusals.
        if (!state_->outcomes.empty()) {
            auto outcome = state_->outcomes.front();
            state_->outcomes.pop_front();
            if (!outcome.isSuccess()) {
                ++state_->refused;
                return std::unexpected(outcome);
            }
        }
        auto ended = std::make_shared<bool>(false);
        state_->started.push_back({request, std::move(readiness), ended});
        return std::make_unique<Reference>(ended);
    }

private:
    struct Reference final : DNSServiceReference {
        explicit Reference(std::shared_ptr<bool> ended) : ended(std::move(ended)) {}
        // The flag is shared, so it can still be read after the reference is gone.
        ~Reference() override { *ended = true; }
        std::shared_ptr<bool> ended;
    };

    std::shared_ptr<State> state_;
};

inline DNSServiceReply browseReply(std::uint32_t flags,
                                   std::optional<std::string> name = std::nullopt,
                                   std::uint32_t interfaceIndex = 0,
                                   std::optional<std::string> domain = std::string("local")) {
    DNSServiceReply reply;
    reply.flags.rawValue = flags;
    reply.interfaceIndex = interfaceIndex;
    reply.name = std::move(name);
    // Tests reply.name because name has already been moved from. A reply without a name carries no
    // domain either.
    reply.domain = reply.name ? std::move(domain) : std::nullopt;
    return reply;
}

inline DNSServiceReply failedReply(DNSServiceOutcome outcome) {
    DNSServiceReply reply;
    reply.error = std::move(outcome);
    return reply;
}

} // namespace ov
