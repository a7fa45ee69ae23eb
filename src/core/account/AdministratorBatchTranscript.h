#pragma once

#include "core/account/DisplayAccountStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// What one run of an administrator batch answered.
struct AdministratorBatchReply {
    /// The batch ended with status 0; its printed text (a batch sends its errors into its output).
    struct Output {
        std::string text;
        friend bool operator==(const Output&, const Output&) = default;
    };
    /// The batch did not end well: `number` is the administrator prompt's or the batch's status,
    /// and `message` carries what the batch printed. `cancelledNumber` means the person dismissed
    /// the prompt.
    struct Error {
        static constexpr int cancelledNumber = -128;
        int number = 0;
        std::string message;
        friend bool operator==(const Error&, const Error&) = default;
    };

    std::variant<Output, Error> value;
    friend bool operator==(const AdministratorBatchReply&, const AdministratorBatchReply&) = default;
};

/// The marker lines of one batch, read in order: "OVSTEP:" id seconds begins a step, "OVFAILED:"
/// id status seconds fails one, "OVKEPT:" id keeps one's change, "OVWARN:" text warns during the
/// last step, "OVFAIL:" code ends the batch as failed and "OVDONE" seconds as finished; every other
/// line is output of the last step, or of the preamble before the first.
struct AdministratorBatchTranscript {
    struct Step {
        std::string id;  // ids beginning with "R" are undo steps of a rollback
        std::optional<std::int64_t> startedAt;
        std::optional<std::int64_t> endedAt;
        std::vector<std::string> output;
        std::optional<std::int64_t> failedWith;
        bool notUndone = false;
        std::vector<std::string> warnings;
        friend bool operator==(const Step&, const Step&) = default;
    };
    struct LogLine {
        bool failed = false;
        std::string text;
        friend bool operator==(const LogLine&, const LogLine&) = default;
    };

    /// The longest joined preamble or output a log line shows before it is cut with "…".
    static constexpr std::size_t longestJoined = 400;

    std::vector<std::string> preamble;
    std::vector<Step> steps;
    std::optional<std::string> code;
    bool isDone = false;

    /// Reads one trimmed line.
    void read(std::string_view line);
    /// The transcript of a whole printed text.
    static AdministratorBatchTranscript of(std::string_view text);
    std::vector<LogLine> logLines() const;
    DisplayAccountChangeFailure failure() const;

    /// The printed text cut at every line break, empty pieces dropped, each trimmed of blanks and
    /// tabs; a non-empty `secret` is replaced by "<pw>" in each piece first.
    static std::vector<std::string> lines(std::string_view text, std::string_view secret = {});
    /// Success (none) or the failure a reply stands for.
    static std::optional<DisplayAccountChangeFailure> outcome(const AdministratorBatchReply& reply);

    friend bool operator==(const AdministratorBatchTranscript&, const AdministratorBatchTranscript&) = default;

private:
    void close(std::optional<std::int64_t> at);
};

} // namespace ov
