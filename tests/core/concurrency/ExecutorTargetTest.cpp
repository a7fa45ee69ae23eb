// The executor a type-erased one holds is found only under its own type: a strand is never read
// as the I/O context's plain executor, nor the other way round.

#include "core/concurrency/ExecutorTarget.h"

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <gtest/gtest.h>

namespace ov::executor_target_test {
namespace {

using Plain = asio::io_context::executor_type;
using ContextStrand = asio::strand<Plain>;
using ErasedStrand = asio::strand<asio::any_io_executor>;

TEST(ExecutorTarget, FindsTheHeldExecutorOnlyUnderItsOwnType) {
    asio::io_context io;
    const asio::any_io_executor plain = io.get_executor();
    const auto contextStrand = asio::make_strand(io);
    const asio::any_io_executor heldStrand = contextStrand;
    const asio::any_io_executor heldErasedStrand = asio::make_strand(plain);
    const asio::any_io_executor none;

    ASSERT_NE(executorTarget<Plain>(plain), nullptr);
    EXPECT_EQ(&executorTarget<Plain>(plain)->context(), &io);
    EXPECT_EQ(executorTarget<ContextStrand>(plain), nullptr);

    ASSERT_NE(executorTarget<ContextStrand>(heldStrand), nullptr);
    EXPECT_EQ(*executorTarget<ContextStrand>(heldStrand), contextStrand);
    EXPECT_EQ(executorTarget<Plain>(heldStrand), nullptr);
    EXPECT_EQ(executorTarget<ErasedStrand>(heldStrand), nullptr);

    ASSERT_NE(executorTarget<ErasedStrand>(heldErasedStrand), nullptr);
    EXPECT_EQ(executorTarget<ContextStrand>(heldErasedStrand), nullptr);
    EXPECT_EQ(executorTarget<Plain>(heldErasedStrand), nullptr);

    EXPECT_EQ(executorTarget<Plain>(none), nullptr);
}

} // namespace
} // namespace ov::executor_target_test
