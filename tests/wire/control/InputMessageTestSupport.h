#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire::inputtest {

using Paths = std::vector<std::string>;

/// A body read as the control decoder reads it, with the reader's reported paths.
template <class T>
struct Read {
    T body;
    Paths ignored;
    Paths clamped;
};

template <ControlBody T>
Read<T> read(std::string_view text) {
    const StructuredObject object = StructuredTextParser::object(bytesOf(text));
    FieldReader reader(FieldSubject::message(T::kind), object);
    T body = T::read(reader);
    return Read<T>{std::move(body), reader.ignoredFields(), reader.clamped()};
}

template <ControlBody T>
std::string written(const T& body) {
    const auto bytes = bodyBytes(body);
    return std::string(bytes.begin(), bytes.end());
}

/// Writing `body` gives exactly `text`, and reading `text` gives `body` back with nothing reported.
template <ControlBody T>
void expectExactRoundTrip(const T& body, std::string_view text) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(written(body), text);
    const auto back = read<T>(text);
    EXPECT_TRUE(back.body == body);
    EXPECT_EQ(back.ignored, Paths{});
    EXPECT_EQ(back.clamped, Paths{});
}

}  // namespace ov::wire::inputtest
