#include "app/LiveFilesApprovalFacade.h"

#include "application/files/DisplayFileSharing.h"
#include "core/concurrency/MainQueue.h"

#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

namespace ov::app {
namespace {

std::optional<presentation::FilesApprovalQuestion> shown(const std::optional<FilesApprovalQuestion>& question) {
    if (!question) {
        return std::nullopt;
    }
    return presentation::FilesApprovalQuestion{question->computerKey.bytes, question->computerName,
                                               question->includesExtraPlaces};
}

} // namespace

LiveFilesApprovalFacade::LiveFilesApprovalFacade(MainQueue& main, asio::any_io_executor followers)
    : main_(main), followers_(std::move(followers)),
      published_(std::make_shared<PublishedSnapshot<std::optional<presentation::FilesApprovalQuestion>>>(std::nullopt)) {}

LiveFilesApprovalFacade::~LiveFilesApprovalFacade() { follower_.cancel(); }

void LiveFilesApprovalFacade::attach(std::shared_ptr<DisplayFileSharing> files) {
    if (files_ || !files) {
        return;
    }
    files_ = std::move(files);
    std::weak_ptr<PublishedSnapshot<std::optional<presentation::FilesApprovalQuestion>>> weak = published_;
    follower_ = spawnTask(asio::make_strand(followers_), [questions = files_->question().stream(), weak,
                                                          &main = main_]() mutable -> asio::awaitable<void> {
        while (auto next = co_await questions.next(asio::use_awaitable)) {
            main.post([weak, question = shown(*next)] {
                if (auto published = weak.lock()) {
                    published->setValue(question);
                }
            });
        }
    });
}

asio::awaitable<void> LiveFilesApprovalFacade::answer(presentation::FilesApprovalQuestion question, bool allows) {
    auto files = files_;
    if (!files) {
        co_return;
    }
    auto key = PeerIdentityKey::fromBytes(question.computerKey);
    if (!key) {
        co_return;
    }
    FilesApprovalQuestion answered{std::move(*key), question.computerName, question.includesExtraPlaces};
    // A task of its own: the answer reaches the file sharing even if the caller is cancelled.
    auto task = spawnTask(followers_, [files, answered = std::move(answered), allows]() -> asio::awaitable<void> {
        co_await files->answer(answered, allows);
    });
    co_await task.handle().finished(asio::use_awaitable);
}

} // namespace ov::app
