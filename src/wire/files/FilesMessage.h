#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "wire/files/FilesAccessState.h"
#include "wire/files/FilesAsk.h"
#include "wire/files/FilesChanged.h"
#include "wire/files/FilesReply.h"
#include "wire/files/FilesRequest.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

struct DecodedFilesMessage;

/// Every text message of the files channel. File chunks travel on the same channel but are
/// raw (`FileContent`), not one of these.
struct FilesMessage {
    std::variant<FilesAccessState, FilesRequest, FilesReply, FilesChanged, FilesAsk> value;

    MessageKind kind() const noexcept;

    /// Envelope prefix and body. Throws `messageTooLarge` for a body over its kind's limit,
    /// and the reader's own fault for a value the reader would refuse.
    std::vector<std::uint8_t> encoded() const;

    /// Reads a body of one of the channel's text kinds; any other kind (file chunks
    /// included) is `unexpectedMessage`, a body over its kind's limit `messageTooLarge`.
    static DecodedFilesMessage decode(MessageKind kind, std::span<const std::uint8_t> body);

    friend bool operator==(const FilesMessage&, const FilesMessage&) = default;
};

struct DecodedFilesMessage {
    FilesMessage message;
    /// The member paths the reader did not ask for or could not use.
    std::vector<std::string> ignoredFields;

    friend bool operator==(const DecodedFilesMessage&, const DecodedFilesMessage&) = default;
};

}  // namespace ov::wire
