#pragma once

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// A body without members: "{}" on the wire. Reading it takes nothing, so whatever a peer
/// sends in it is reported as ignored.
template <class Self, MessageKind Kind>
struct EmptyControlBody {
    static constexpr MessageKind kind = Kind;
    void write(ObjectFields&) const noexcept {}
    static Self read(FieldReader&) noexcept { return Self{}; }
    friend constexpr bool operator==(const Self&, const Self&) noexcept { return true; }
};

}  // namespace ov::wire
