// Change notes: what the watch of the allowed volumes saw, coalesced and sent at most as often as
// the coalescer lets, and only while access is allowed.

#include "application/files/DisplayFileService.h"

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "wire/files/FilesChanged.h"
#include "wire/files/FilesMessage.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace ov {

void DisplayFileService::watchChanged(const FileTreeChange& change) {
    state_.withLock([&](State& state) {
        state.changes.add(change);
        if (!state.listing) {
            return;
        }
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&change.value)) {
            const auto& kept = state.listing->folder;
            if (std::any_of(folders->folders.begin(), folders->folders.end(), [&](const FileTreeFolder& folder) {
                    return folder.volume == kept.volume && folder.path == kept.path;
                })) {
                state.listing.reset();
            }
        } else {
            state.listing.reset();
        }
    });
    flushChanges();
}

void DisplayFileService::flushChanges() {
    const bool allowed = state_.withLock([](const State& state) { return std::holds_alternative<Allowed>(state.access); });
    if (!allowed) {
        return;
    }
    const auto now = clock_->now();
    auto step = state_.withLock([&](State& state) { return state.changes.next(now); });
    if (auto* send = std::get_if<FilesChangeCoalescer::Send>(&step)) {
        wire::FilesChanged note{.epoch = epoch_, .counter = send->counter, .scope = wire::FilesChanged::All{}};
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&send->change.value)) {
            wire::FilesChanged::Folders scope;
            for (const auto& folder : folders->folders) {
                std::vector<std::string> names;
                for (const auto& name : folder.path.names()) {
                    names.push_back(name.rawValue());
                }
                scope.folders.push_back(wire::FilesChanged::FileFolder{folder.volume, std::move(names)});
            }
            note.scope = std::move(scope);
        }
        connection_->send(wire::FilesMessage{std::move(note)});
    } else if (auto* wait = std::get_if<FilesChangeCoalescer::Wait>(&step)) {
        const bool schedules = state_.withLock([](State& state) { return !std::exchange(state.isFlushScheduled, true); });
        if (!schedules) {
            return;
        }
        auto timer = spawnTask(connection_->queue(), [weak = weak_from_this(), clock = clock_,
                                                      until = wait->until]() -> asio::awaitable<void> {
            try {
                co_await clock->sleep(until);
            } catch (const std::exception&) {
            }
            if (auto service = weak.lock()) {
                service->state_.withLock([](State& state) { state.isFlushScheduled = false; });
                service->flushChanges();
            }
        });
        timer.release();
    }
}

} // namespace ov
