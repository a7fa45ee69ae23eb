/*
 * Rebuilds what an administrator batch did from the text it printed. The text is first cut into
 * trimmed lines, then read takes them one by one and grows the list of steps, so the order of
 * lines matters: most markers act on the latest step. From the finished transcript come the log
 * lines and the failure value. The judgement of a whole reply also weighs the prompt's error
 * number and whether the closing marker was seen.
 */
#include "core/account/AdministratorBatchTranscript.h"

#include <charconv>

namespace ov {
namespace batch_transcript {
namespace {

// Splits at runs of blanks without producing empty pieces. The views point into the given text,
// which must outlive them.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const auto start = at;
        while (at < text.size() && text[at] != ' ') {
            ++at;
        }
        if (at > start) {
            out.push_back(text.substr(start, at - start));
        }
    }
    return out;
}

std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character that is no digit, so "12x" is refused by
    // comparing rest with the end; a number too large for 64 bits sets the error.
    if (text.empty() || error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> integerAt(const std::vector<std::string_view>& parts, std::size_t index) {
    return index < parts.size() ? integer(parts[index]) : std::nullopt;
}

/// The pieces joined with " | ", cut to the limit (counted in characters) and "…".
std::string joinedAndCut(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined += " | ";
        }
        joined += parts[i];
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < joined.size(); ++at) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the cut falls
        // before a character's first byte and never splits one.
        if ((static_cast<unsigned char>(joined[at]) & 0xC0) != 0x80) {
            // Reached when a 401st character begins; a text of exactly 400 is returned whole.
            if (characters == AdministratorBatchTranscript::longestJoined) {
                return joined.substr(0, at) + "\xE2\x80\xA6";
            }
            ++characters;
        }
    }
    return joined;
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace
} // namespace batch_transcript

void AdministratorBatchTranscript::close(std::optional<std::int64_t> at) {
    // An end time already set by a failure marker is kept.
    if (!steps.empty() && !steps.back().endedAt) {
        steps.back().endedAt = at;
    }
}

void AdministratorBatchTranscript::read(std::string_view line) {
    using namespace batch_transcript;
    if (line.starts_with("OVSTEP:")) {
        const auto parts = pieces(line.substr(7));
        const auto at = integerAt(parts, 1);
        // One step's start is the previous one's end: "OVSTEP:a 100" followed by "OVSTEP:b 107"
        // makes step a last 7 seconds. Closing must precede the push, or the new step would be
        // closed instead.
        close(at);
        Step step;
        step.id = parts.empty() ? "?" : std::string(parts[0]);
        step.startedAt = at;
        steps.push_back(std::move(step));
    } else if (line.starts_with("OVFAILED:")) {
        const auto parts = pieces(line.substr(9));
        if (steps.empty()) {
            return;
        }
        // The search runs backwards, so of several steps with the same id the latest is marked; a
        // missing or unknown id falls back to the last step.
        Step* target = &steps.back();
        if (!parts.empty()) {
            for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
                if (it->id == parts[0]) {
                    target = &*it;
                    break;
                }
            }
        }
        target->failedWith = integerAt(parts, 1);
        target->endedAt = integerAt(parts, 2);
    } else if (line.starts_with("OVKEPT:")) {
        const auto id = line.substr(7);
        // Here an id that matches no step changes nothing.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->id == id) {
                it->notUndone = true;
                break;
            }
        }
    } else if (line.starts_with("OVWARN:")) {
        if (!steps.empty()) {
            steps.back().warnings.emplace_back(line.substr(7));
        }
    } else if (line.starts_with("OVFAIL:")) {
        const auto parts = pieces(line.substr(7));
        code = parts.empty() ? std::nullopt : std::optional<std::string>(parts[0]);
    } else if (line.starts_with("OVDONE")) {
        isDone = true;
        // The whole line is split, so piece 0 is the marker itself and piece 1 the seconds.
        close(integerAt(pieces(line), 1));
    } else if (!line.empty()) {
        if (steps.empty()) {
            preamble.emplace_back(line);
        } else {
            steps.back().output.emplace_back(line);
        }
    }
}

std::vector<std::string> AdministratorBatchTranscript::lines(std::string_view text, std::string_view secret) {
    std::vector<std::string> out;
    const auto keep = [&](std::string_view piece) {
        std::string line(piece);
        if (!secret.empty()) {
            // The search resumes behind the four characters of "<pw>", so a secret that itself
            // occurs in that mark cannot cause an endless loop.
            for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 4)) {
                line.replace(at, secret.size(), "<pw>");
            }
        }
        // Trimming follows the replacement, so a secret with blanks at its ends is still found
        // whole.
        const auto trimmed = batch_transcript::trimmedBlanks(line);
        if (!trimmed.empty()) {
            out.emplace_back(trimmed);
        }
    };
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t breakLength = 0;
        const char c = text[at];
        // A carriage return and line feed count as two breaks; the empty piece between them is
        // dropped by keep. The longer sequences below are U+0085, U+2028 and U+2029 in UTF-8.
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            breakLength = 1;
        } else if (text.compare(at, 2, "\xC2\x85") == 0) {
            breakLength = 2;
        } else if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0) {
            breakLength = 3;
        }
        if (breakLength == 0) {
            ++at;
            continue;
        }
        keep(text.substr(start, at - start));
        at += breakLength;
        start = at;
    }
    // Text after the last break has no break of its own to trigger keep.
    keep(text.substr(start));
    return out;
}

AdministratorBatchTranscript AdministratorBatchTranscript::of(std::string_view text) {
    AdministratorBatchTranscript transcript;
    for (const auto& line : lines(text)) {
        transcript.read(line);
    }
    return transcript;
}

std::vector<AdministratorBatchTranscript::LogLine> AdministratorBatchTranscript::logLines() const {
    std::vector<LogLine> out;
    if (!preamble.empty()) {
        out.push_back({true, "Administrator batch, before any step: " + batch_transcript::joinedAndCut(preamble)});
    }
    for (const auto& step : steps) {
        std::string text = "Administrator batch ";
        text += step.id.starts_with('R') ? "undo step " : "step ";
        text += step.id;
        // A failure status takes precedence over the not-undone mark in the wording.
        if (step.failedWith) {
            text += " failed with status " + std::to_string(*step.failedWith);
        } else if (step.notUndone) {
            text += " could not be undone";
        } else {
            text += " done";
        }
        if (step.startedAt && step.endedAt) {
            // A clock set back during a step, say from 100 to 98, shows as 0 s rather than a
            // negative time.
            text += " in " + std::to_string(std::max<std::int64_t>(0, *step.endedAt - *step.startedAt)) + " s";
        }
        if (!step.warnings.empty()) {
            text += ", but ";
            for (std::size_t i = 0; i < step.warnings.size(); ++i) {
                text += (i > 0 ? "; " : "") + step.warnings[i];
            }
        }
        if (!step.output.empty()) {
            text += ": " + batch_transcript::joinedAndCut(step.output);
        }
        out.push_back({step.failedWith.has_value() || step.notUndone || !step.warnings.empty(), std::move(text)});
    }
    return out;
}

DisplayAccountChangeFailure AdministratorBatchTranscript::failure() const {
    if (!code) {
        // With no code and no step begun, no step can have left a change behind.
        return steps.empty() ? DisplayAccountChangeFailure::failedAndUndone : DisplayAccountChangeFailure::failedPartly;
    }
    if (*code == "autologin") {
        return DisplayAccountChangeFailure::autoLoginRefused;
    }
    if (*code == "undone" || *code == "filevault") {
        return DisplayAccountChangeFailure::failedAndUndone;
    }
    if (*code == "account") {
        return DisplayAccountChangeFailure::accountKept;
    }
    return DisplayAccountChangeFailure::failedPartly;
}

std::optional<DisplayAccountChangeFailure> AdministratorBatchTranscript::outcome(const AdministratorBatchReply& reply) {
    if (const auto* error = std::get_if<AdministratorBatchReply::Error>(&reply.value)) {
        if (error->number == AdministratorBatchReply::Error::cancelledNumber) {
            return DisplayAccountChangeFailure::cancelled;
        }
        return of(error->message).failure();
    }
    const auto& output = std::get<AdministratorBatchReply::Output>(reply.value);
    const auto read = lines(output.text);
    // Status 0 alone is not success: without any output, or without the closing marker, the result
    // is a partial failure.
    if (read.empty()) {
        return DisplayAccountChangeFailure::failedPartly;
    }
    AdministratorBatchTranscript transcript;
    for (const auto& line : read) {
        transcript.read(line);
    }
    if (transcript.isDone) {
        return std::nullopt;
    }
    // The code is tested here because failure() without one would report a transcript with no
    // steps as undone.
    return transcript.code ? transcript.failure() : DisplayAccountChangeFailure::failedPartly;
}

} // namespace ov
