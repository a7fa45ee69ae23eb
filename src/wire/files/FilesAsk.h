#pragma once

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// The computer asks for the current access state. Its body is "{}".
struct FilesAsk {
    static constexpr MessageKind kind = MessageKind::filesAsk;

    void write(ObjectFields&) const {}
    static FilesAsk read(FieldReader&) { return {}; }

    friend bool operator==(const FilesAsk&, const FilesAsk&) = default;
};

}  // namespace ov::wire
