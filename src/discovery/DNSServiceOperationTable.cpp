#include "discovery/DNSServiceOperationTable.h"

#include "discovery/DNSServiceDaemon.h"
#include "discovery/ReplyReadiness.h"

namespace ov {

DNSServiceOperationTable::Operation::~Operation() {
    // Nothing is announced once the operation is going; then the daemon's side ends.
    readiness->close();
    reference.reset();
}

DNSServiceOperationTable::DNSServiceOperationTable(std::unique_ptr<DNSServiceDaemon> daemon)
    : daemon_(std::move(daemon)) {}

DNSServiceOperationTable::~DNSServiceOperationTable() {
    // References go before the daemon that serves them.
    operations_.clear();
    daemon_.reset();
}

std::expected<std::uint64_t, DNSServiceOutcome>
DNSServiceOperationTable::add(const DNSServiceRequest& request, ReplyCallback callback,
                              Announce announce) {
    const std::uint64_t number = nextNumber_++;
    auto readiness = std::make_shared<ReplyReadiness>(number, std::move(announce));
    auto started = daemon_->start(request, readiness);
    if (!started) {
        readiness->close();
        return std::unexpected(started.error());
    }
    if (*started == nullptr) {
        readiness->close();
        return std::unexpected(DNSServiceOutcome::daemonUnavailable());
    }
    auto operation = std::make_shared<Operation>();
    operation->readiness = std::move(readiness);
    operation->reference = std::move(*started);
    operation->callback = std::move(callback);
    operations_.emplace(number, std::move(operation));
    return number;
}

std::optional<DNSServiceOutcome> DNSServiceOperationTable::processReply(std::uint64_t number) {
    const auto found = operations_.find(number);
    if (found == operations_.end()) {
        return std::nullopt;
    }
    // Kept alive through the callbacks, which may remove it.
    const std::shared_ptr<Operation> operation = found->second;
    const auto isLive = [&] {
        const auto current = operations_.find(number);
        return current != operations_.end() && current->second == operation;
    };
    auto batch = operation->readiness->take();
    for (std::size_t index = 0; index < batch.replies.size() && isLive(); ++index) {
        DNSServiceReply& reply = batch.replies[index];
        if (index + 1 < batch.replies.size()) {
            reply.flags.rawValue |= DNSReplyFlags::moreComing;
        }
        if (operation->callback) {
            operation->callback(number, reply);
        }
    }
    operation->readiness->release();
    // An operation that its own replies ended leaves nothing for the owner to act on.
    if (!batch.failure || !isLive()) {
        return DNSServiceOutcome::success();
    }
    return *batch.failure;
}

void DNSServiceOperationTable::remove(std::optional<std::uint64_t> number) {
    if (number) {
        operations_.erase(*number);
    }
}

void DNSServiceOperationTable::removeAll() {
    // Moved out first: ending an operation must not meet a half-cleared table.
    auto ending = std::move(operations_);
    operations_.clear();
    ending.clear();
}

} // namespace ov
