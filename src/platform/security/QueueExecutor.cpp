#include "platform/security/QueueExecutor.h"

#include <asio/post.hpp>

#include <pthread.h>

namespace ov {

QueueExecutor::QueueExecutor(std::string label) : label_(std::move(label)) {
    keepRunning_.emplace(context_.get_executor());
    // A thread name has at most 15 characters; the end of a reverse-DNS label says the most.
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    thread_ = std::jthread([this, name] {
        ::pthread_setname_np(::pthread_self(), name.c_str());
        context_.run();
    });
}

QueueExecutor::~QueueExecutor() {
    keepRunning_.reset();
    context_.stop();
    thread_.join();
}

void QueueExecutor::enqueue(std::function<void()> job) { asio::post(context_, std::move(job)); }

} // namespace ov
