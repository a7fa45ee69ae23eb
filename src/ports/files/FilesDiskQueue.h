#pragma once

#include <functional>
#include <memory>

namespace ov {

/// Where the files service does its disk work: a few threads of their own, never the I/O runtime's
/// nor the main thread. Work items may run at the same time and in any order.
class FilesDiskQueue {
public:
    using Work = std::move_only_function<void()>;

    virtual ~FilesDiskQueue() = default;
    /// Queues `work`; it runs on one of the queue's threads. Work queued after the queue began to
    /// stop is dropped unrun.
    virtual void post(Work work) = 0;
};

/// Makes a new disk queue of its own for each caller: the file sharing gives one to every files
/// connection, so that one computer's slow or stuck file work never waits in front of another's.
using FilesDiskQueues = std::function<std::shared_ptr<FilesDiskQueue>()>;

} // namespace ov
