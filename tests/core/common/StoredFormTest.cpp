#include "core/common/StoredForm.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::stored_form_test {
namespace {

std::string nested(int levels, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(StoredForm, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        int limit;
        bool deeper;
    };
    const Case cases[] = {
        {"", 0, false},
        {"1", 0, false},
        {"[]", 0, true},
        {"[]", 1, false},
        {"{\"a\":[{}]}", 3, false},
        {"{\"a\":[{}]}", 2, true},
        {"[[],[],[]]", 2, false},
        {"[\"[[[[{{{{\"]", 1, false},
        {"[\"\\\"[[[[\"]", 1, false},
        {"[\"\\\\\",[[]]]", 2, true},
        {nested(stored::maximumNestingDepth), stored::maximumNestingDepth, false},
        {nested(stored::maximumNestingDepth + 1), stored::maximumNestingDepth, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored::nestsDeeperThan(c.text, c.limit), c.deeper) << c.text << " within " << c.limit;
    }
}

} // namespace
} // namespace ov::stored_form_test
