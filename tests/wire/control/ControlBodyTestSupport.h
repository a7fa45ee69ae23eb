#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire {

using Paths = std::vector<std::string>;

/// A body read the way the control decoder reads one: parsed, then read from a top-level
/// reader of the body's kind, with the reader's ignored and clamped paths.
template <class T>
struct DecodedBody {
    T body;
    Paths ignored;
    Paths clamped;
};

template <ControlBody T>
DecodedBody<T> decodeBody(std::string_view text) {
    const StructuredObject object = StructuredTextParser::object(bytesOf(text));
    FieldReader reader(FieldSubject::message(T::kind), object);
    T body = T::read(reader);
    return DecodedBody<T>{std::move(body), reader.ignoredFields(), reader.clamped()};
}

template <ControlBody T>
std::string encodeBody(const T& body) {
    const auto bytes = bodyBytes(body);
    return std::string(bytes.begin(), bytes.end());
}

/// Reading `text` gives `expected`, and writing that value gives `text` back byte for byte.
template <ControlBody T>
void expectRoundTrip(std::string_view text, const T& expected) {
    SCOPED_TRACE(std::string(text));
    const auto decoded = decodeBody<T>(text);
    EXPECT_TRUE(decoded.body == expected);
    EXPECT_EQ(decoded.ignored, Paths{});
    EXPECT_EQ(decoded.clamped, Paths{});
    EXPECT_EQ(encodeBody(expected), text);
}

}  // namespace ov::wire
