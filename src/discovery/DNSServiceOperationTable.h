#pragma once

#include "discovery/DNSServiceOutcome.h"
#include "discovery/DNSServiceReply.h"
#include "discovery/DNSServiceRequest.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ov {

class DNSServiceDaemon;
class DNSServiceReference;
class ReplyReadiness;

/// The live service discovery operations of one owner, by number. Replies arrive on the daemon's
/// thread and are only announced there; the owner processes them on its own executor, where each
/// operation's callback runs, so every reply of the owner passes through one path, one at a time.
/// Numbers only grow (also when an add fails), so an announcement or reply of an operation that is
/// gone is recognised and ignored.
///
/// Not thread-safe: only the owner's executor touches the table.
class DNSServiceOperationTable {
public:
    /// Runs on the daemon's thread; hands the number to the owner's executor and returns.
    using Announce = std::function<void(std::uint64_t number)>;
    /// Runs inside `processReply`, on the owner's executor.
    using ReplyCallback = std::function<void(std::uint64_t number, const DNSServiceReply& reply)>;

    explicit DNSServiceOperationTable(std::unique_ptr<DNSServiceDaemon> daemon);
    ~DNSServiceOperationTable();
    DNSServiceOperationTable(const DNSServiceOperationTable&) = delete;
    DNSServiceOperationTable& operator=(const DNSServiceOperationTable&) = delete;

    /// Starts the request; answers its number, or the daemon's refusal.
    std::expected<std::uint64_t, DNSServiceOutcome> add(const DNSServiceRequest& request,
                                                        ReplyCallback callback, Announce announce);
    bool contains(std::uint64_t number) const { return operations_.contains(number); }
    std::size_t count() const noexcept { return operations_.size(); }

    /// After an announcement: hands every waiting reply of the operation to its callback (the
    /// more-coming flag set on all but the last) and answers the outcome of processing itself,
    /// which is not success when the daemon's side of the operation is gone. None when the number
    /// is not in the table. The callbacks may remove operations, this one included; its remaining
    /// replies are then dropped and the answer is success.
    std::optional<DNSServiceOutcome> processReply(std::uint64_t number);

    /// Ends that operation; none or an absent number change nothing.
    void remove(std::optional<std::uint64_t> number);
    void removeAll();

private:
    struct Operation {
        std::shared_ptr<ReplyReadiness> readiness;
        std::unique_ptr<DNSServiceReference> reference;
        ReplyCallback callback;
        ~Operation();
    };

    std::unique_ptr<DNSServiceDaemon> daemon_;
    std::map<std::uint64_t, std::shared_ptr<Operation>> operations_;
    std::uint64_t nextNumber_ = 0;
};

} // namespace ov
