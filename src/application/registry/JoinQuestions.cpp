/*
 * Keeps at most one open question per installation, found by linear search, and republishes the
 * whole list whenever a question is added or removed. An answer travels through the waiter's queue
 * feeder; a yes given while nobody waits is remembered for the computer's next connection to
 * consume.
 */
#include "application/registry/JoinQuestions.h"

#include <iterator>
#include <utility>

namespace ov {

void JoinQuestions::hold(const RememberedPeer& peer, const ConnectionID& connection, AsyncQueue<bool>::Feeder answer) {
    JoinQuestion::Waiter waiter{connection, std::move(answer)};
    if (const auto index = indexOf(peer.installationID)) {
        auto& question = questions_[*index];
        question.expiry.cancel();
        question.expiry = Task<void>();
        // The new waiter is in place before the earlier one hears no. If connection A waits and B
        // of the same computer arrives, A gets false and the single question stays, now held by B.
        auto earlier = std::exchange(question.waiter, std::move(waiter));
        if (earlier) {
            earlier->answer.push(false);
        }
    } else {
        questions_.push_back(JoinQuestion{peer, std::move(waiter), Task<void>()});
    }
    publish();
}

void JoinQuestions::answer(const InstallationID& installation, bool showing) {
    const auto index = indexOf(installation);
    if (!index) {
        return;
    }
    // A no is remembered whether or not a connection waits; a yes is stored only without a waiter,
    // since a waiter receives it directly.
    if (!showing) {
        declined_.insert(installation);
    } else if (!questions_[*index].waiter) {
        accepted_.insert(installation);
    }
    end(*index, showing);
}

void JoinQuestions::answerAll(bool showing) {
    // The list is emptied and published before any waiter is answered, so a woken waiter finds no
    // question still open.
    auto taken = std::exchange(questions_, {});
    accepted_.clear();
    publish();
    for (auto& question : taken) {
        question.expiry.cancel();
        if (auto waiter = std::exchange(question.waiter, std::nullopt)) {
            waiter->answer.push(showing);
        }
    }
}

void JoinQuestions::forget(const InstallationID& installation) {
    accepted_.erase(installation);
    if (const auto index = indexOf(installation)) {
        end(*index, false);
    }
}

bool JoinQuestions::withdraw(const ConnectionID& connection,
                             const std::function<Task<void>(const InstallationID&)>& expiry) {
    for (auto& question : questions_) {
        if (question.waiter && question.waiter->connection == connection) {
            std::exchange(question.waiter, std::nullopt)->answer.push(false);
            // The question stays listed, so nothing is published; only its countdown starts.
            question.expiry = expiry(question.peer.installationID);
            return true;
        }
    }
    return false;
}

void JoinQuestions::dropUnheld(const InstallationID& installation) {
    const auto index = indexOf(installation);
    if (!index || questions_[*index].waiter) {
        return;
    }
    questions_.erase(questions_.begin() + static_cast<std::ptrdiff_t>(*index));
    publish();
}

std::optional<std::size_t> JoinQuestions::indexOf(const InstallationID& installation) const {
    for (std::size_t index = 0; index < questions_.size(); ++index) {
        if (questions_[index].peer.installationID == installation) {
            return index;
        }
    }
    return std::nullopt;
}

void JoinQuestions::end(std::size_t index, bool showing) {
    // Moved out first, because erasing shifts the later questions and would destroy the waiter
    // still to be answered.
    auto question = std::move(questions_[index]);
    questions_.erase(questions_.begin() + static_cast<std::ptrdiff_t>(index));
    question.expiry.cancel();
    if (question.waiter) {
        question.waiter->answer.push(showing);
    }
    publish();
}

void JoinQuestions::publish() {
    std::vector<RememberedPeer> peers;
    peers.reserve(questions_.size());
    for (const auto& question : questions_) {
        peers.push_back(question.peer);
    }
    requests_.publish(std::move(peers));
}

} // namespace ov
