/*
 * Passes log entries on to another sink with a repeat key saying which computer they concern and
 * what kind of message they are. The kind is the message with its quoted texts and number-bearing
 * words replaced by "…", so entries that differ only in such details share a key. Each instance
 * remembers a limited number of kinds under a lock. The factories `of` and `atAddress` unwrap a
 * log that is already a `ComputerLog`, so wrappers do not pile up.
 */
#include "core/logging/ComputerLog.h"

#include "core/common/Utf8.h"

#include <algorithm>
#include <utility>

namespace ov {

namespace {

constexpr std::string_view leftOut = "\u2026";
constexpr std::string_view openingQuote = "\u201c";
constexpr std::string_view closingQuote = "\u201d";

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
/// Punctuation that sets a word off without being part of it.
bool isLeading(char c) { return c == '(' || c == '['; }
bool isTrailing(char c) { return c == ',' || c == '.' || c == ';' || c == ':' || c == ')' || c == ']'; }

/// Appends one word, "…" in place of its core when it holds a digit.
void appendWord(std::string& kind, std::string_view word) {
    if (std::none_of(word.begin(), word.end(), isDigit)) {
        kind += word;
        return;
    }
    std::size_t first = 0;
    while (first < word.size() && isLeading(word[first])) {
        ++first;
    }
    std::size_t last = word.size();
    while (last > first && isTrailing(word[last - 1])) {
        --last;
    }
    kind += word.substr(0, first);
    kind += leftOut;
    kind += word.substr(last);
}

} // namespace

ComputerLog::ComputerLog(std::shared_ptr<LogSink> log, std::string computer, std::string origin,
                         std::optional<ConnectionSource> from)
    : log_(std::move(log)), computer_(std::move(computer)), origin_(std::move(origin)), from_(from),
      kinds_(std::unordered_set<std::string>{}) {}

void ComputerLog::record(LogEntry entry) {
    // The kind must be taken before the entry is moved away on the next line.
    std::string kind = bounded(kindOf(entry.message), entry.level);
    log_->recordRepeatable(std::move(entry), LogRepeatKey{std::move(kind), computer_, origin_, isPersonsComputer(), from_});
}

void ComputerLog::recordRepeatable(LogEntry entry, LogRepeatKey key) {
    // Only the kind of the caller's key is used; computer, origin and source come from this log.
    std::string kind = bounded(std::move(key.kind), entry.level);
    log_->recordRepeatable(std::move(entry), LogRepeatKey{std::move(kind), computer_, origin_, isPersonsComputer(), from_});
}

std::string ComputerLog::bounded(std::string kind, LogLevel level) {
    // Entries below info keep their kind and take up no place in the set.
    if (level < LogLevel::info) {
        return kind;
    }
    // Lookup, limit check and insertion share one lock, so two threads cannot both take the last
    // place. Once the set is full, known kinds still pass and new ones get an empty kind.
    const bool kept = kinds_.withLock([&](std::unordered_set<std::string>& kinds) {
        if (kinds.contains(kind)) {
            return true;
        }
        if (kinds.size() >= kindLimit) {
            return false;
        }
        kinds.insert(kind);
        return true;
    });
    return kept ? std::move(kind) : std::string();
}

std::string ComputerLog::nameOf(const InstallationID& computer) { return "Computer " + computer.uuidString(); }

std::shared_ptr<ComputerLog> ComputerLog::of(std::shared_ptr<LogSink> log, const InstallationID& computer) {
    std::string name = nameOf(computer);
    std::string origin;
    std::optional<ConnectionSource> from;
    if (auto over = std::dynamic_pointer_cast<ComputerLog>(log)) {
        // Returning the same object also keeps the kinds it has already counted; a new one would
        // start with an empty set.
        if (over->computer_ == name) {
            return over;
        }
        // A log made by `atAddress` has a differently worded name, so it always comes this way:
        // the computer gets its identity and keeps the origin and source of its address.
        origin = over->origin_;
        from = over->from_;
        log = over->log_;
    }
    return std::make_shared<ComputerLog>(std::move(log), std::move(name), std::move(origin), from);
}

std::shared_ptr<ComputerLog> ComputerLog::atAddress(std::shared_ptr<LogSink> log,
                                                    const std::optional<PeerIPAddress>& address,
                                                    const std::optional<ConnectionSource>& source) {
    // A computer's log handed on to a part that names its address writes where it does.
    if (auto over = std::dynamic_pointer_cast<ComputerLog>(log)) {
        log = over->log_;
    }
    // Without an address a given source is ignored too, and no origin is set.
    if (!address) {
        return std::make_shared<ComputerLog>(std::move(log), std::string("a computer of no known address"));
    }
    const ConnectionSource from = source ? *source : ConnectionSource::of(*address);
    return std::make_shared<ComputerLog>(std::move(log), "the computer at " + address->text(), from.text(), from);
}

// For example, `Sent 12 frames to "Desk" in 3.5 s` becomes `Sent … frames to "…" in … s`. Any run
// of white space becomes one space.
std::string ComputerLog::kindOf(std::string_view message) {
    std::string kind;
    kind.reserve(std::min(message.size(), kindLength) + 8);
    std::size_t at = 0;
    while (at < message.size() && kind.size() < kindLength) {
        if (isSpace(message[at])) {
            kind += ' ';
            while (at < message.size() && isSpace(message[at])) {
                ++at;
            }
            continue;
        }
        // A quoted text, to its closing quote or the end.
        if (message[at] == '"') {
            // The search starts after the opening quote, which would otherwise be found as its own
            // end.
            const auto end = message.find('"', at + 1);
            kind += "\"";
            kind += leftOut;
            kind += "\"";
            at = end == std::string_view::npos ? message.size() : end + 1;
            continue;
        }
        if (message.substr(at).starts_with(openingQuote)) {
            const auto end = message.find(closingQuote, at + openingQuote.size());
            kind += openingQuote;
            kind += leftOut;
            kind += closingQuote;
            at = end == std::string_view::npos ? message.size() : end + closingQuote.size();
            continue;
        }
        // The character at `at` is neither a space nor an opening quote here, so the word has at
        // least one byte and the outer loop always advances.
        std::size_t end = at;
        while (end < message.size() && !isSpace(message[end]) && message[end] != '"' &&
               !message.substr(end).starts_with(openingQuote)) {
            ++end;
        }
        appendWord(kind, message.substr(at, end - at));
        at = end;
    }
    // The length is checked only between pieces, so the last one may overshoot even when the whole
    // message was read. The cut leaves room for the mark within `kindLength`.
    if (at < message.size() || kind.size() > kindLength) {
        // Cut where a word ends, when one does, and marked, so a count line quotes no half word.
        std::size_t end = utf8::wellFormedPrefix(std::string_view(kind).substr(0, kindLength - leftOut.size()));
        if (end < kind.size() && kind[end] != ' ') {
            // A space at position 0 does not count: cutting there would leave nothing of a single
            // long word.
            if (const auto space = kind.rfind(' ', end); space != std::string::npos && space > 0) {
                end = space;
            }
        }
        while (end > 0 && kind[end - 1] == ' ') {
            --end;
        }
        kind.resize(end);
        if (!kind.ends_with(leftOut)) { // a number left out already says so
            kind += leftOut;
        }
    }
    return kind;
}

} // namespace ov
