/*
 * Follows the facade's current question, shows it as an alert and sends the user's choice back as
 * a task. `start` subscribes, `follow` compares each snapshot with `shown_` to open or withdraw
 * the alert, and the alert's callback clears `shown_` before it answers.
 */
#include "presentation/files/FilesApprovalPrompt.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace ov::presentation {

FilesApprovalPrompt::FilesApprovalPrompt(FilesApprovalFacade& facade, Ask ask, std::function<void()> cancel,
                                         asio::any_io_executor work)
    : facade_(facade), ask_(std::move(ask)), cancel_(std::move(cancel)), work_(std::move(work)) {}

// Call it once a `shared_ptr` owns the object: before that `weak_from_this` is empty and every
// snapshot would be dropped. The weak pointer also keeps the stored subscription from holding its
// own owner alive.
void FilesApprovalPrompt::start() {
    subscription_ = facade_.snapshots().subscribe([weak = weak_from_this()](const auto& question) {
        if (auto self = weak.lock()) {
            self->follow(question);
        }
    });
}

std::string FilesApprovalPrompt::fingerprint(const std::vector<std::uint8_t>& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text, and the length test keeps the loop within the bytes
    // written.
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 8) {
        return {};
    }
    std::string text;
    for (unsigned int i = 0; i < 8; ++i) {
        // Separators fall before bytes 2, 4 and 6, so the text has 16 digits in four groups.
        if (i > 0 && i % 2 == 0) {
            // A no-break space: the fingerprint keeps to one line wherever a sentence wraps.
            text += "\u00A0";
        }
        text += fmt::format("{:02X}", digest[i]);
    }
    return text;
}

StageAlert FilesApprovalPrompt::alert(const FilesApprovalQuestion& question) {
    const auto& catalog = TextCatalog::own();
    StageAlert alert;
    alert.message = catalog.fill("displayFiles.approvalTitle", std::array{CommonWording::computerName(question.computerName)});
    alert.informative = catalog.string(question.includesExtraPlaces ? "displayFiles.approvalMessageWithDisks"
                                                                    : "displayFiles.approvalMessage");
    alert.informative += "\n\n" + catalog.fill("displayFiles.approvalFingerprint", std::array{fingerprint(question.computerKey)});
    alert.buttons = {CommonWording::shareTitle(), catalog.string("displayFiles.answerDontShare")};
    alert.escapeButton = 1;
    alert.safeButton = 1;  // the home folder is not handed over by a stray Return
    return alert;
}

void FilesApprovalPrompt::follow(const std::optional<FilesApprovalQuestion>& question) {
    if (shown_) {
        // A snapshot that repeats the shown question leaves its alert open.
        if (question && *question == *shown_) {
            return;
        }
        // Cleared before `cancel_`, which answers 0: a callback run from inside it finds nothing
        // shown and sends no denial.
        shown_.reset();
        if (cancel_) {
            cancel_();
        }
    }
    if (!question) {
        return;
    }
    shown_ = question;
    // Tells alerts apart when `shown_` is set again: if question 2 replaces question 1, a late
    // response to 1 still carries number 1 and is dropped.
    const std::uint64_t number = ++shownNumber_;
    ask_(alert(*question), [weak = weak_from_this(), number, asked = *question](int response) {
        auto self = weak.lock();
        if (!self || !self->shown_ || self->shownNumber_ != number) {
            return;  // withdrawn or replaced: no answer
        }
        // Clearing first makes a second response do nothing and keeps the next snapshot from
        // cancelling an alert already answered.
        self->shown_.reset();
        const bool allows = response == StageAlert::firstButton;
        spawnTask(self->work_, [self, asked, allows]() -> asio::awaitable<void> {
            co_await self->facade_.answer(asked, allows);
        }).release();
    });
}

} // namespace ov::presentation
