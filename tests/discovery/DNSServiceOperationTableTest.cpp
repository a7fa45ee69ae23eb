/*
 * Drives a DNSServiceOperationTable whose daemon is the fake, so that a test decides when replies
 * arrive. Delivering a reply only announces the operation's number; the reply itself reaches the
 * owner's callback when processReply is called with that number. The fixture records both sides
 * separately, which lets the tests check how many announcements a batch causes and what each call
 * hands over. The last test replaces this single-threaded play with a real second thread and an
 * io_context as the owner.
 */
#include "discovery/DNSServiceOperationTable.h"

#include "FakeDNSServiceDaemon.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace ov::dns_service_operation_table_test {
namespace {

class OperationTableTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeDNSServiceDaemon::State> daemon =
        std::make_shared<FakeDNSServiceDaemon::State>();
    // Members are initialised in declaration order, so the daemon state must stay above the table
    // that is built from it. The table owns the fake, while the test keeps its view of it through
    // the shared state.
    DNSServiceOperationTable table{std::make_unique<FakeDNSServiceDaemon>(daemon)};
    std::vector<std::uint64_t> announced;
    std::vector<std::pair<std::uint64_t, DNSServiceReply>> replies;
    // Runs inside the reply callback, after the reply has been recorded. Tests use it to deliver
    // another reply or to remove the operation while processReply is still at work.
    std::function<void(std::uint64_t, const DNSServiceReply&)> onReply;

    std::expected<std::uint64_t, DNSServiceOutcome> add() {
        const DNSServiceRequest request{
            DNSServiceRequest::Browse{*DNSServiceType::make("_orvane._tcp"), "local.", 0}};
        return table.add(
            request,
            [this](std::uint64_t number, const DNSServiceReply& reply) {
                replies.emplace_back(number, reply);
                if (onReply) {
                    onReply(number, reply);
                }
            },
            [this](std::uint64_t number) { announced.push_back(number); });
    }
    // Shows the batch marks along with the names: "a+" is a reply with more to come, "b" the last
    // of its batch, "-" a reply without a name. Both are delivered with the same flags, so the
    // plus comes from the table and not from the test.
    std::vector<std::string> names() const {
        std::vector<std::string> taken;
        for (const auto& [number, reply] : replies) {
            taken.push_back(reply.name.value_or("-") + (reply.flags.isMoreComing() ? "+" : ""));
        }
        return taken;
    }
};

TEST_F(OperationTableTest, NumbersOnlyGrowAndRemovingEndsTheOperation) {
    EXPECT_EQ(add(), 0u);
    EXPECT_EQ(add(), 1u);
    // One scripted outcome refuses just the next start; the add after it finds the queue empty and
    // succeeds.
    daemon->outcomes = {DNSServiceOutcome::localNetworkDenied()};
    EXPECT_EQ(add(), std::unexpected(DNSServiceOutcome::localNetworkDenied()));
    EXPECT_EQ(add(), 3u); // the refused add used up number 2

    // No number, the number of a refused add and a number not yet given out are all ignored, so
    // operations 0, 1 and 3 remain.
    table.remove(std::nullopt);
    table.remove(2);
    table.remove(17);
    EXPECT_EQ(table.count(), 3u);

    table.remove(1);
    EXPECT_TRUE(*daemon->started[1].ended);
    EXPECT_FALSE(table.contains(1));
    // An operation that is not in the table answers nullopt, which differs from the success of a
    // known operation with nothing waiting.
    EXPECT_EQ(table.processReply(1), std::nullopt);
    // A late reply of the removed operation is never announced.
    daemon->started[1].reply(browseReply(DNSReplyFlags::add, "late"));
    EXPECT_TRUE(announced.empty());
    // Number 1 is free again but is not reused, so a late announcement of a removed operation
    // cannot be taken for a newer one.
    EXPECT_EQ(add(), 4u);

    table.removeAll();
    EXPECT_EQ(table.count(), 0u);
    // Holds operations 0, 1, 3 and 4. The refused start was not recorded, so index and number
    // agree only up to the first refusal.
    for (const auto& started : daemon->started) {
        EXPECT_TRUE(*started.ended);
    }
}

TEST_F(OperationTableTest, WaitingRepliesAreAnnouncedOnceAndComeInOneBatch) {
    const auto number = *add();
    const auto started = daemon->started.at(0);
    started.reply(browseReply(DNSReplyFlags::add, "a"));
    started.reply(browseReply(DNSReplyFlags::add, "b"));
    // The first reply closes the gate and the second only joins the queue: two replies, one
    // announcement.
    EXPECT_EQ(announced, std::vector<std::uint64_t>{number});

    // A reply arriving while the batch is processed waits for the release to be announced.
    onReply = [&](std::uint64_t, const DNSServiceReply& reply) {
        if (reply.name == "b") {
            started.reply(browseReply(DNSReplyFlags::add, "c"));
            EXPECT_EQ(announced.size(), 1u);
        }
    };
    EXPECT_EQ(table.processReply(number), DNSServiceOutcome::success());
    // "c" was delivered while "b" was being handled, yet "b" has no plus: the batch was fixed
    // before its first reply was handed over.
    EXPECT_EQ(names(), (std::vector<std::string>{"a+", "b"}));
    EXPECT_EQ(announced, (std::vector<std::uint64_t>{number, number}));

    onReply = nullptr;
    EXPECT_EQ(table.processReply(number), DNSServiceOutcome::success());
    EXPECT_EQ(names(), (std::vector<std::string>{"a+", "b", "c"}));
    // Nothing more waits: the gate is open and the next reply is announced by itself.
    EXPECT_EQ(table.processReply(number), DNSServiceOutcome::success());
    EXPECT_EQ(announced.size(), 2u);
    // A removal, with no flags set, is announced in the same way as an add.
    started.reply(browseReply(0, "a"));
    EXPECT_EQ(announced.size(), 3u);
}

TEST_F(OperationTableTest, AnOperationEndedByItsOwnReplyDropsTheRest) {
    const auto number = *add();
    const auto started = daemon->started.at(0);
    started.reply(browseReply(DNSReplyFlags::add, "a"));
    started.reply(browseReply(DNSReplyFlags::add, "b"));
    started.readiness->fail(DNSServiceOutcome::daemonUnavailable());
    // Removing the operation from within its own reply must be allowed. "a" still carries its plus
    // because "b" was waiting when the batch was taken, but "b" is then dropped.
    onReply = [&](std::uint64_t replied, const DNSServiceReply&) { table.remove(replied); };

    // The failure set above is not answered: the operation was ended by its owner before the batch
    // came to it.
    EXPECT_EQ(table.processReply(number), DNSServiceOutcome::success());
    EXPECT_EQ(names(), std::vector<std::string>{"a+"});
    EXPECT_TRUE(*started.ended);
}

TEST_F(OperationTableTest, ProcessingAnswersTheFailureOfTheDaemonsSide) {
    struct Case {
        const char* name;
        std::size_t repliesBefore;
        DNSServiceOutcome failure;
        std::size_t delivered;
    };
    const Case cases[] = {
        {"daemon gone after two replies", 2, DNSServiceOutcome::daemonUnavailable(), 2},
        {"denied with nothing before", 0, DNSServiceOutcome::localNetworkDenied(), 0},
        {"flood past the limit", ReplyReadiness::waitingLimit + 1,
         DNSServiceOutcome::failed(ReplyReadiness::overflowCode), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table and the announcements carry over from case to case, so the replies are
        // cleared, the newest start is used and announcements are compared with a count taken
        // within the case.
        replies.clear();
        const auto number = *add();
        const auto started = daemon->started.back();
        for (std::size_t index = 0; index < c.repliesBefore; ++index) {
            started.reply(browseReply(DNSReplyFlags::add, "x"));
        }
        // In the flood case the reply beyond the limit causes the failure by itself, and the
        // replies that were waiting are discarded.
        if (c.repliesBefore <= ReplyReadiness::waitingLimit) {
            started.readiness->fail(c.failure);
        }
        // Replies that came before the failure are handed over first, then the same call answers
        // the failure.
        EXPECT_EQ(table.processReply(number), c.failure);
        EXPECT_EQ(replies.size(), c.delivered);
        // The operation's side is gone: nothing after the failure reaches the owner.
        const auto before = announced.size();
        started.reply(browseReply(DNSReplyFlags::add, "after"));
        EXPECT_EQ(announced.size(), before);
        // Success and not nullopt: a failed operation stays in the table until its owner removes
        // it, and its failure is answered once.
        EXPECT_EQ(table.processReply(number), DNSServiceOutcome::success());
        EXPECT_EQ(replies.size(), c.delivered);
    }
}

TEST_F(OperationTableTest, RepliesFromTheDaemonsThreadArriveInOrderAndNoneIsLost) {
    constexpr std::size_t total = 2000;
    asio::io_context owner;
    // Keeps run() from returning while no handler is queued, which happens whenever the owner is
    // faster than the daemon's thread.
    auto working = asio::make_work_guard(owner);
    // Needs no lock: replies are handed over inside processReply, which runs only on the thread in
    // owner.run().
    std::vector<std::size_t> received;
    const DNSServiceRequest request{
        DNSServiceRequest::Browse{*DNSServiceType::make("_orvane._tcp"), "local.", 0}};
    const auto number = *table.add(
        request,
        [&](std::uint64_t, const DNSServiceReply& reply) {
            received.push_back(std::stoul(*reply.name));
            if (received.size() == total) {
                working.reset();
            }
        },
        [&](std::uint64_t announcedNumber) {
            // The announcement can come from the daemon's thread, so it does nothing but post; the
            // table is processed on the owner's thread.
            asio::post(owner, [&, announcedNumber] { table.processReply(announcedNumber); });
        });
    ASSERT_EQ(number, 0u);
    const auto started = daemon->started.at(0);
    std::thread daemonThread([started] {
        for (std::size_t index = 0; index < total; ++index) {
            started.reply(browseReply(DNSReplyFlags::add, std::to_string(index)));
        }
    });
    // Returns once the last reply has reset the work guard. No assertion may return between
    // starting the thread and joining it, since destroying a joinable std::thread ends the
    // program.
    owner.run();
    daemonThread.join();
    ASSERT_EQ(received.size(), total);
    for (std::size_t index = 0; index < total; ++index) {
        ASSERT_EQ(received[index], index);
    }
}

} // namespace
} // namespace ov::dns_service_operation_table_test
