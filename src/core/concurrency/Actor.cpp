/*
 * Holds the one explicit instantiation of awaitOnStrand<void> that the header declares extern.
 */
#include "core/concurrency/Actor.h"

namespace ov::detail {

template asio::awaitable<void> awaitOnStrand<void>(const asio::strand<asio::any_io_executor>&, AwaitableMaker<void>);

} // namespace ov::detail
