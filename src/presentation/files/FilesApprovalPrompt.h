#pragma once

#include "core/concurrency/Task.h"
#include "presentation/files/FilesApprovalFacade.h"
#include "presentation/prompts/StageAlert.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov::presentation {

/// Asks on the stage's screen whether a computer may use this machine's shared files, one question
/// at a time, and sends the user's answer back; a withdrawn or replaced question closes its alert
/// without an answer, and anything but the share button (Escape included) denies. The alert names
/// the computer and shows a short fingerprint of its proven key, so another computer that takes
/// the same name cannot pass for it. Main thread only.
class FilesApprovalPrompt : public std::enable_shared_from_this<FilesApprovalPrompt> {
public:
    /// `ask` shows an alert on the stage's screen and later calls back with the response (the
    /// display shell's files question); `cancel` withdraws it, answering 0. Answers go to the facade
    /// as tasks on `work`.
    using Ask = std::function<void(const StageAlert&, std::function<void(int)>)>;

    FilesApprovalPrompt(FilesApprovalFacade& facade, Ask ask, std::function<void()> cancel, asio::any_io_executor work);

    void start();

    /// The alert for a question.
    static StageAlert alert(const FilesApprovalQuestion& question);
    /// Eight bytes of the key's SHA-256 in upper-case hexadecimal, in groups of four digits
    /// joined by no-break spaces (U+00A0), so that a wrapping sentence never parts them.
    static std::string fingerprint(const std::vector<std::uint8_t>& key);

    const std::optional<FilesApprovalQuestion>& shown() const noexcept { return shown_; }

private:
    void follow(const std::optional<FilesApprovalQuestion>& question);

    FilesApprovalFacade& facade_;
    Ask ask_;
    std::function<void()> cancel_;
    asio::any_io_executor work_;
    std::optional<FilesApprovalQuestion> shown_;
    std::uint64_t shownNumber_ = 0;
    SnapshotSubscription subscription_;
};

} // namespace ov::presentation
