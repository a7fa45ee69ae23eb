// Whether an account administers this machine, from its groups as the system lists them.

#include "platform/commands/AccountGroups.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace ov::account_groups_test {
namespace {

TEST(AccountGroups, RootAndMembersOfTheAdministratorsGroupsAdministerAndOthersDoNot) {
    EXPECT_EQ(AccountGroups::isAdministrator("root", 0), true);
    const auto administrators = AccountGroups::administratorGroups();
    if (administrators.empty()) {
        GTEST_SKIP() << "this machine has no sudo, wheel or admin group";
    }
    EXPECT_TRUE(AccountGroups::includesAdministrators({1000, administrators.front()}));
    EXPECT_FALSE(AccountGroups::includesAdministrators({}));
    // "nobody" is in no administrators' group on any ordinary system.
    if (const passwd* nobody = ::getpwnam("nobody")) {
        EXPECT_EQ(AccountGroups::isAdministrator("nobody", nobody->pw_gid), false);
        const auto groups = AccountGroups::groups("nobody", nobody->pw_gid);
        ASSERT_TRUE(groups);
        EXPECT_NE(std::ranges::find(*groups, static_cast<std::int32_t>(nobody->pw_gid)), groups->end());
    }
}

} // namespace
} // namespace ov::account_groups_test
