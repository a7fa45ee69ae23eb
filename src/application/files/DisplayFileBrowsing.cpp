// Browsing: folder listings in pages of at most 1000 items (one listing kept for the pages that
// follow, dropped when its folder changes; every folder listed followed for its changes), and the
// answers that carry one item.

#include "application/files/DisplayFileService.h"

#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FilesMessage.h"

#include <asio/post.hpp>

#include <algorithm>
#include <string>

namespace ov {
// Turns requests for a folder into one disk reading shared by those that gathered for it, then
// into pages of records. A first page reads the folder; a later one is cut from the kept listing
// while that is still of the same folder, and otherwise reads the folder anew. An entry in
// state.lists means a reading is under way, and asks that come meanwhile gather there for the next
// one. The reading runs on the disk queue and its result is handled on the connection's queue.
void DisplayFileService::list(const wire::FilesRequest& request, FileTreeLocation folder, std::size_t start) {
    const PageAsk ask{request.id, start};
    if (start != 0) {
        auto kept = state_.withLock([&](const State& state) -> std::optional<std::vector<FileTreeItem>> {
            if (state.listing && state.listing->folder == folder) {
                return state.listing->items;
            }
            return std::nullopt;
        });
        if (kept) {
            page(ask, folder, *kept);
            return;
        }
    }
    const bool starts = state_.withLock([&](State& state) {
        // Counts as waiting on the disk whether it starts a reading or joins the next, so its
        // identifier stays taken until listed() erases it.
        state.working.insert_or_assign(request.id, false);
        if (const auto reading = state.lists.find(folder); reading != state.lists.end()) {
            // The reading under way may already have passed a change this ask should see, so
            // listed() gives it a fresh reading instead of that result.
            reading->second.push_back(ask);
            return false;
        }
        state.lists.emplace(folder, std::vector<PageAsk>{});
        return true;
    });
    if (starts) {
        startList(folder, {ask});
    }
}

void DisplayFileService::startList(const FileTreeLocation& folder, std::vector<PageAsk> asks) {
    disk_->post([self = shared_from_this(), folder, asks = std::move(asks)]() mutable {
        // Followed before it is read, so that a change made while it is read is heard of too.
        self->follow(folder);
        Outcome<std::vector<FileTreeItem>> result = FileTreeFailure(FileRequestOutcome::failed);
        try {
            result = self->tree_->list(folder);
        } catch (const FileTreeFailure& failure) {
            result = failure;
        } catch (const std::exception&) {
        }
        // Copied out first: the arguments of post have no fixed order, and the lambda moves self
        // away.
        auto queue = self->connection_->queue();
        asio::post(queue, [self = std::move(self), folder, asks = std::move(asks), result = std::move(result)]() mutable {
            self->listed(folder, asks, std::move(result));
        });
    });
}

void DisplayFileService::listed(const FileTreeLocation& folder, const std::vector<PageAsk>& asks,
                                Outcome<std::vector<FileTreeItem>> result) {
    if (isEnded()) {
        return;
    }
    auto arrived = state_.withLock([&](State& state) {
        for (const auto& ask : asks) {
            state.working.erase(ask.request);
        }
        std::vector<PageAsk> waiting;
        if (const auto entry = state.lists.find(folder); entry != state.lists.end()) {
            waiting = std::move(entry->second);
            state.lists.erase(entry);
        }
        // The folder stays marked as being read before the lock is let go, or an ask arriving now
        // would start a second reading beside the one below.
        if (!waiting.empty()) {
            state.lists.emplace(folder, std::vector<PageAsk>{});
        }
        return waiting;
    });
    for (const auto& ask : asks) {
        if (const auto* failed = std::get_if<FileTreeFailure>(&result)) {
            refuse(ask.request, asked("list", folder), *failed);
        } else {
            page(ask, folder, std::get<std::vector<FileTreeItem>>(result));
        }
    }
    if (!arrived.empty()) {
        startList(folder, std::move(arrived));
    }
}

void DisplayFileService::page(const PageAsk& ask, const FileTreeLocation& folder,
                              const std::vector<FileTreeItem>& items) {
    const auto count = items.size();
    // A start equal to the count passes and gives an empty last page.
    if (ask.start > count) {
        refuse(ask.request, asked("list", folder),
               FileTreeFailure(FileRequestOutcome::invalid, "a page past the folder's end"));
        return;
    }
    // With 2500 items and pages of 1000, starts 0, 1000 and 2000 end at 1000, 2000 and 2500; the
    // first two keep the listing and carry a next start, the last drops it.
    const auto end = std::min(ask.start + pageLength, count);
    state_.withLock([&](State& state) {
        if (end < count) {
            state.listing = Listing{folder, items};
        } else {
            state.listing.reset();
        }
    });
    std::vector<wire::FileItem> records;
    records.reserve(end - ask.start);
    for (auto at = ask.start; at < end; ++at) {
        // An item that cannot be sent is left out, yet the next start counts items, not records,
        // so no later item is skipped or repeated.
        if (auto record = fileItem(items[at])) {
            records.push_back(std::move(*record));
        }
    }
    wire::FilesReply answer{.id = ask.request, .outcome = wire::WireFileOutcome::ok, .items = std::move(records)};
    if (ask.start + pageLength < count) {
        answer.next = static_cast<std::uint32_t>(end);
    }
    reply(std::move(answer));
}

// Refuses where page() would leave the item out, since here the item is the whole answer.
void DisplayFileService::answerItem(std::uint32_t request, const Asked& asked, const FileTreeItem& item) {
    auto record = fileItem(item);
    if (!record) {
        refuse(request, asked,
               FileTreeFailure(FileRequestOutcome::failed, "the item's name or version cannot be sent"));
        return;
    }
    reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::ok, .item = std::move(*record)});
}

} // namespace ov
