#pragma once

#include <concepts>
#include <cstdint>
#include <vector>

#include "wire/framing/MessageKind.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

/// A message body that travels as one JSON object: its type names the kind of all its
/// values and writes its own members, in its fixed order, through `ObjectFields`.
template <class T>
concept ControlBody = requires(const T& body, ObjectFields& fields) {
    { T::kind } -> std::convertible_to<MessageKind>;
    { body.write(fields) };
};

/// "{", the body's members, "}" appended to `out`; a body without members is "{}".
template <ControlBody T>
void appendBody(const T& body, std::vector<std::uint8_t>& out) {
    out.push_back('{');
    ObjectFields fields(out);
    body.write(fields);
    out.push_back('}');
}

template <ControlBody T>
std::vector<std::uint8_t> bodyBytes(const T& body) {
    std::vector<std::uint8_t> out;
    appendBody(body, out);
    return out;
}

}  // namespace ov::wire
