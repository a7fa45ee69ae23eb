/*
 * Merges folder changes into a set, where repeats collapse, and hands them out as numbered notes
 * at least one second apart. add only gathers; next decides the step, and only a Send clears the
 * gathered state.
 */
#include "application/files/FilesChangeCoalescer.h"

#include <algorithm>
#include <vector>

namespace ov {

void FilesChangeCoalescer::add(const FileTreeChange& change) {
    if (const auto* changed = std::get_if<FileTreeChange::Folders>(&change.value)) {
        folders.insert(changed->folders.begin(), changed->folders.end());
    } else {
        isEverything = true;
    }
}

FilesChangeCoalescer::Step FilesChangeCoalescer::next(MonotonicInstant now) {
    if (!isEverything && folders.empty()) {
        return Idle{};
    }
    // Waiting changes nothing, so later changes still merge: after a note at 5.0 s, a call at 5.4
    // s waits until 6.0 s, and a call at 6.0 s sends.
    if (lastSent && now < *lastSent + spacing) {
        return Wait{*lastSent + spacing};
    }
    FileTreeChange change = FileTreeChange::all();
    // 256 folders are still named; with 257 the note stays the one for everything.
    if (!isEverything && folders.size() <= maximumFolders) {
        std::vector<FileTreeFolder> sorted(folders.begin(), folders.end());
        std::sort(sorted.begin(), sorted.end(), [](const FileTreeFolder& a, const FileTreeFolder& b) {
            if (a.volume != b.volume) {
                return a.volume < b.volume;
            }
            const auto& x = a.path.names();
            const auto& y = b.path.names();
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                [](const FileItemName& m, const FileItemName& n) {
                                                    return m.rawValue() < n.rawValue();
                                                });
        });
        change = FileTreeChange::ofFolders(std::move(sorted));
    }
    folders.clear();
    isEverything = false;
    lastSent = now;
    ++counter;
    return Send{std::move(change), counter};
}

} // namespace ov
