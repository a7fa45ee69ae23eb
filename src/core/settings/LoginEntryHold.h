#pragma once

#include <string>

namespace ov {

/// A login entry of this user's that the program will not change, though the session reads it:
/// where it lies and why.
struct LoginEntryHold {
    enum class Kind {
        /// The entry (or the link in its place) belongs to another account, `owner`.
        ownedByAnotherAccount,
        /// A link in the entry's place leads to `target`, a file of another account, `owner`.
        leadsToAnotherAccountsFile,
        /// A link in the entry's place leads round in a loop: nothing can be read from it.
        linkLoop,
    };
    Kind kind = Kind::linkLoop;
    std::string entry;
    std::string target;
    std::string owner;
    friend bool operator==(const LoginEntryHold&, const LoginEntryHold&) = default;
};

} // namespace ov
