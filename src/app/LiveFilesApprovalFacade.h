#pragma once

#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/Task.h"
#include "presentation/files/FilesApprovalFacade.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace ov {
class DisplayFileSharing;
class MainQueue;
} // namespace ov

namespace ov::app {

/// The stage's files question, following the file sharing's question on the main thread, and the
/// way back for the user's answer. Made with the interface, before the role has its file sharing:
/// until `attach` it shows no question and ignores answers.
class LiveFilesApprovalFacade final : public presentation::FilesApprovalFacade {
public:
    LiveFilesApprovalFacade(MainQueue& main, asio::any_io_executor followers);
    ~LiveFilesApprovalFacade() override;

    /// Starts following `files`; only the first call does anything.
    void attach(std::shared_ptr<DisplayFileSharing> files);

    const std::optional<presentation::FilesApprovalQuestion>& snapshot() const override { return published_->value(); }
    SnapshotPublisher<std::optional<presentation::FilesApprovalQuestion>> snapshots() const override {
        return published_->publisher();
    }
    /// Runs to its end on the file sharing even when the caller is cancelled.
    asio::awaitable<void> answer(presentation::FilesApprovalQuestion question, bool allows) override;

private:
    MainQueue& main_;
    asio::any_io_executor followers_;
    std::shared_ptr<PublishedSnapshot<std::optional<presentation::FilesApprovalQuestion>>> published_;
    std::shared_ptr<DisplayFileSharing> files_;
    Task<void> follower_;
};

} // namespace ov::app
