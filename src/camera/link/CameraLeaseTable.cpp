/*
 * Turns the camera lists of several writers into one publication, and compares two publications to
 * find what to add, withdraw or update. `write` stores a writer's whole list in place of its
 * previous one, and `published` computes the merged result afresh from the leases at each call.
 * Reading drops nothing: leases run out only in `expire`, which `write` calls first, so a caller
 * that wants silent writers gone must also call it between writes. The selector functions at the
 * end map each selector to its four-character text and back.
 */
#include "camera/link/CameraLeaseTable.h"

#include <algorithm>
#include <tuple>

namespace ov::camera {

bool CameraLeaseTable::expire(std::uint64_t at) {
    const auto before = leases_.size();
    // A lease ends at exactly 15 s after its last write. One written later than `at` is kept,
    // which also keeps the unsigned difference from wrapping.
    std::erase_if(leases_, [at](const auto& lease) {
        const auto last = lease.second.lastWrite;
        return !(at < last || at - last < leaseDuration);
    });
    return leases_.size() != before;
}

CameraLeaseTable::WriteOutcome CameraLeaseTable::write(const CameraLinkList& list, std::uint64_t at) {
    // Expiring first frees the places of silent writers before the limit is checked.
    expire(at);
    const auto found = leases_.find(list.writer);
    // An empty list withdraws the writer. It is accepted even from an unknown writer while the
    // table is full, as it takes no place.
    if (list.entries.empty()) {
        if (found != leases_.end()) {
            leases_.erase(found);
        }
        return WriteOutcome::accepted;
    }
    std::uint64_t order = 0;
    std::map<std::string, std::uint64_t, std::less<>> oldSince;
    if (found != leases_.end()) {
        // A known writer keeps its order and the times its cameras were first listed, so renewing
        // a lease does not change its rank. The moved-from map is replaced with the whole lease
        // below.
        order = found->second.order;
        oldSince = std::move(found->second.listedSince);
    } else {
        if (leases_.size() >= maximumWriters) {
            return WriteOutcome::refusedTooManyWriters;
        }
        order = nextOrder_++;
    }
    std::map<std::string, std::uint64_t, std::less<>> since;
    for (const auto& entry : list.entries) {
        // An identifier in the previous list keeps its time, a new one starts at `at`. A camera
        // left out of one write and listed again therefore starts anew.
        const auto old = oldSince.find(entry.legacyIdentifier);
        since[entry.legacyIdentifier] = old != oldSince.end() ? old->second : at;
    }
    leases_[list.writer] = Lease{order, list.processIdentifier, at, list.entries, std::move(since)};
    return WriteOutcome::accepted;
}

std::vector<PublishedCamera> CameraLeaseTable::published() const {
    struct Candidate {
        std::uint64_t since;
        std::uint64_t order;
        const CameraLinkEntry* entry;
        std::int32_t owner;
        auto key() const { return std::tie(since, order, entry->legacyIdentifier); }
    };
    // Keys and entry pointers refer into `leases_`, which stays unchanged during this call; the
    // entries are copied only into the result.
    std::map<std::string_view, Candidate> kept;
    for (const auto& [token, lease] : leases_) {
        for (const auto& entry : lease.entries) {
            const auto listed = lease.listedSince.find(entry.legacyIdentifier);
            const Candidate candidate{listed != lease.listedSince.end() ? listed->second : lease.lastWrite, lease.order,
                                      &entry, lease.processIdentifier};
            auto [at, inserted] = kept.emplace(entry.legacyIdentifier, candidate);
            // The earlier listing wins, then the writer with the lower order: listed by one writer
            // since 5 and another since 10, a camera belongs to the first. Orders are unique per
            // writer, so the hash map's iteration order has no effect.
            if (!inserted && std::tie(candidate.since, candidate.order) < std::tie(at->second.since, at->second.order)) {
                at->second = candidate;
            }
        }
    }
    std::vector<Candidate> ordered;
    for (const auto& [identifier, candidate] : kept) {
        ordered.push_back(candidate);
    }
    std::sort(ordered.begin(), ordered.end(), [](const Candidate& a, const Candidate& b) { return a.key() < b.key(); });
    std::vector<PublishedCamera> result;
    for (const auto& candidate : ordered) {
        // The limit applies after sorting, so a newly listed camera cannot push out one listed for
        // longer.
        if (result.size() == maximumCameras) {
            break;
        }
        result.push_back({*candidate.entry, candidate.owner});
    }
    return result;
}

std::optional<std::int32_t> CameraLeaseTable::owner(std::string_view legacyIdentifier) const {
    // Asks the publication, not the leases, so a camera cut off by the limit has no owner.
    for (const auto& camera : published()) {
        if (camera.entry.legacyIdentifier == legacyIdentifier) {
            return camera.ownerProcessIdentifier;
        }
    }
    return std::nullopt;
}

CameraPublicationChange::CameraPublicationChange(const std::vector<PublishedCamera>& from,
                                                 const std::vector<PublishedCamera>& to) {
    const auto named = [](const std::vector<PublishedCamera>& cameras, const std::string& identifier) {
        return std::find_if(cameras.begin(), cameras.end(),
                            [&](const PublishedCamera& c) { return c.entry.legacyIdentifier == identifier; });
    };
    for (const auto& old : from) {
        if (named(to, old.entry.legacyIdentifier) == to.end()) {
            removed.push_back(old.entry.legacyIdentifier);
        }
    }
    for (const auto& camera : to) {
        const auto old = named(from, camera.entry.legacyIdentifier);
        if (old == from.end()) {
            added.push_back(camera);
        } else if (*old == camera) {
            continue;
        } else if (old->entry.formats != camera.entry.formats || old->entry.name != camera.entry.name ||
                   old->entry.deviceIdentifier != camera.entry.deviceIdentifier ||
                   old->entry.installation != camera.entry.installation) {
            // A difference in these fields replaces the camera. Its identifier then stands in both
            // lists, so removals have to be applied before additions.
            removed.push_back(camera.entry.legacyIdentifier);
            added.push_back(camera);
        } else {
            // What is left, such as a new owner process alone, is changed in place.
            updated.push_back(camera);
        }
    }
}

std::string_view CameraLinkSelectors::rawValue(CameraLinkSelector selector) noexcept {
    switch (selector) {
    case CameraLinkSelector::list:
        return "ovcl";
    case CameraLinkSelector::schemaVersion:
        return "ovcv";
    case CameraLinkSelector::demand:
        return "ovcm";
    }
    return "ovcl";
}

std::optional<CameraLinkSelector> CameraLinkSelectors::fromRawValue(std::string_view raw) noexcept {
    for (const auto selector : allCases) {
        if (rawValue(selector) == raw) {
            return selector;
        }
    }
    return std::nullopt;
}

std::uint32_t CameraLinkSelectors::fourCharacterCode(CameraLinkSelector selector) noexcept {
    std::uint32_t code = 0;
    for (const char c : rawValue(selector)) {
        // Each step moves the earlier bytes up by eight bits, so "ovcl" gives 0x6F76636C.
        code = code * 256 + static_cast<std::uint8_t>(c);
    }
    return code;
}

std::string CameraLinkSelectors::propertyKey(CameraLinkSelector selector) {
    return "4cc_" + std::string(rawValue(selector)) + "_glob_0000";
}

} // namespace ov::camera
