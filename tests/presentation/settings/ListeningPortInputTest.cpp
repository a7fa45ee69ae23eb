/*
 * Feeds a table of typed texts to ListeningPortInput and checks the kind, the port and the
 * resulting choice of each.
 */
#include "presentation/settings/ListeningPortInput.h"

#include <gtest/gtest.h>

namespace ov::presentation::listening_port_input_test {
namespace {

using Kind = ListeningPortInput::Kind;

TEST(ListeningPortInputTest, TextBecomesAChoiceOrIsRejected) {
    struct Case {
        const char* text;
        Kind kind;
        std::int64_t port;
    };
    // Surrounding Unicode white space is dropped, and nothing left means automatic. What remains
    // must be ASCII digits with a value from 1024 to 65535. The value decides, not the length:
    // many zeros before 1024 still pass. Some literals are split because a hex escape takes in
    // every hex digit after it, so 8080 directly behind \xA0 would become part of the escape.
    const Case cases[] = {
        {"", Kind::automatic, 0},
        {" \t\r\n ", Kind::automatic, 0},
        {"\xE3\x80\x80", Kind::automatic, 0}, // ideographic space
        {" 8080 ", Kind::fixed, 8080},
        {"\n8080\r\n", Kind::fixed, 8080},
        {"\xC2\xA0"
         "8080"
         "\xE2\x80\xA8",
         Kind::fixed, 8080}, // no-break space, line separator
        {"1024", Kind::fixed, 1024},
        {"65535", Kind::fixed, 65535},
        {"08080", Kind::fixed, 8080},
        {"00000000000000000000000000001024", Kind::fixed, 1024},
        {"1023", Kind::invalid, 0},
        {"0", Kind::invalid, 0},
        {"65536", Kind::invalid, 0},
        {"80", Kind::invalid, 0},
        {"+8080", Kind::invalid, 0},
        {"-8080", Kind::invalid, 0},
        {"8 080", Kind::invalid, 0},
        {"8,080", Kind::invalid, 0},
        {"8080a", Kind::invalid, 0},
        {"\xEF\xBC\x98\xEF\xBC\x90\xEF\xBC\x98\xEF\xBC\x90", Kind::invalid, 0}, // full-width 8080
        {"\xE2\x80\x8B"
         "8080",
         Kind::invalid, 0}, // a zero-width space is not white space
        {"123456789012345678901234567890", Kind::invalid, 0},
        {"99999999999999999999999999999999999999999999999999", Kind::invalid, 0},
        {"8080\xFF", Kind::invalid, 0}, // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ListeningPortInput input{std::string_view(c.text)};
        EXPECT_EQ(input.kind, c.kind);
        // The port column counts only for fixed rows; the 0 in the others is a filler that is not
        // compared.
        if (c.kind == Kind::fixed) {
            // Ends the test on an empty port, since the next lines dereference it.
            ASSERT_TRUE(input.port);
            EXPECT_EQ(input.port->number(), c.port);
            EXPECT_EQ(input.choice(), ListeningPortChoice::fixed(*input.port));
        } else if (c.kind == Kind::automatic) {
            EXPECT_EQ(input.choice(), ListeningPortChoice::automatic());
        } else {
            // Rejected text yields no choice at all, which keeps it apart from automatic.
            EXPECT_FALSE(input.choice());
        }
    }
}

} // namespace
} // namespace ov::presentation::listening_port_input_test
