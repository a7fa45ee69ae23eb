// The batch builders: values in single-quote form survive dash and bash --posix whatever they
// hold, paths are checked, and every rendered batch is plain POSIX shell as shellcheck sees it.

#include "platform/commands/AdministratorScript.h"
#include "platform/commands/ProcessRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ov::administrator_script_test {
namespace {

using Script = AdministratorScript;

/// Runs the batch with the shell (dash, or bash in POSIX mode) reading it from standard input.
SystemCommandOutput runWith(const std::vector<std::string>& shell, const std::string& batch) {
    CommandInvocation invocation;
    invocation.executable = shell.front();
    // The first entry is the program and the rest are its options. With -s added last, the second
    // shell runs as "/usr/bin/bash --posix -s" and takes its commands from standard input. A
    // failing status comes back in the result instead of being thrown, so callers compare it
    // themselves.
    invocation.arguments.assign(shell.begin() + 1, shell.end());
    invocation.arguments.push_back("-s");
    invocation.standardInput = batch;
    return ProcessRun::execute(invocation);
}

const std::vector<std::vector<std::string>> shells{{"/usr/bin/dash"}, {"/usr/bin/bash", "--posix"}};

TEST(AdministratorScript, EveryValueSurvivesBothShellsInSingleQuoteForm) {
    const std::vector<std::string> values{
        "plain",
        "It's here",
        "'",
        "''''",
        "\"double\" and \\back\\slash\\",
        "$HOME ${PATH} $(id -u) $((1+1))",
        "`id` and `",
        "line one\nline two\n",
        "\n",
        "tab\there",
        "glob * ? [a] ~ and ! and # and ; | & > <",
        "-n",
        "'\\''",
        "\xC3\xA9t\xC3\xA9 \xE2\x80\xAE",
    };
    for (const auto& shell : shells) {
        for (const auto& value : values) {
            // The value is an argument to the %s format, not the format itself, so backslashes and
            // a leading "-n" stay plain data. No newline is added, so the comparison also catches
            // a lost or extra one at the end.
            const auto batch = Script::joined({"printf '%s' " + Script::quoted(value)});
            const auto output = runWith(shell, batch);
            EXPECT_EQ(output.status, 0) << shell.front() << ": " << value;
            EXPECT_EQ(output.standardOutput, value) << shell.front();
        }
    }
    // The explicit length 10 carries the text past its NUL; built from the bare literal, the
    // string would end at "nul" and be accepted. A shell word cannot hold a NUL, so quoting has to
    // refuse it.
    EXPECT_THROW(Script::quoted(std::string("nul\0inside", 10)), Script::Failure);
    // An apostrophe closes the quoted part, stands escaped outside it, and opens the next part:
    // It's becomes 'It'\''s'.
    EXPECT_EQ(Script::quoted("/Applications/It's here"), "'/Applications/It'\\''s here'");
}

TEST(AdministratorScript, PathsMustBeAbsoluteWithoutDotDotOrControlCharacters) {
    // Beyond relative and ".." paths, the list holds the bare root, a zero-width space (U+200B),
    // the control character U+0085 and a byte that is not UTF-8. The literal before "b" is split
    // because the hex escape would otherwise swallow that letter.
    for (const std::string path : {"/", "", "relative/path", "/a/../b", "/a/..", "../a", "/a\nb", "/a\tb", "/a\x7f",
                                   "/a\xE2\x80\x8B" "b", "/a\xC2\x85", "/bad\xFF"}) {
        EXPECT_THROW(Script::checkedPath(path), Script::Failure) << path;
    }
    // Dots are refused only when ".." is a whole component, so "..b" and "..." pass.
    for (const std::string path : {"/a/b", "/a/..b/c", "/a/.../c", "/x y/It's"}) {
        EXPECT_NO_THROW(Script::checkedPath(path)) << path;
    }
    try {
        Script::checkedPath("/a/../b");
    } catch (const Script::Failure& failure) {
        EXPECT_EQ(failure.text(), "/a/../b");
    }
}

TEST(AdministratorScript, LineBuilders) {
    // The index pins the place of this line in the header: a line added before it moves it. A step
    // 2 begun three seconds after T0 prints "OVSTEP:2 3".
    EXPECT_EQ(Script::header()[8], "step() { STEP=$1; echo \"OVSTEP:$1 $(($(/bin/date +%s) - T0))\"; }");
    // Empty data is valid and yields an empty file, while absent data is an error. The destination
    // is pasted in as given, so it must already be quoted.
    EXPECT_EQ(Script::write(std::string(), "'/tmp/x'"), "printf '' >'/tmp/x'");
    EXPECT_THROW(Script::write(std::nullopt, "'/tmp/x'"), Script::Failure);
    EXPECT_EQ(Script::bestEffort("/bin/rm -f 'a'", "it's off"), "/bin/rm -f 'a' || { echo 'OVWARN:it'\\''s off'; }");
    EXPECT_EQ(Script::bestEffort("x", "w", {"partly", "y"}), "x || { echo 'OVWARN:w'; partly; y; }");
    EXPECT_EQ(Script::indented({"a", "b"}), (std::vector<std::string>{"    a", "    b"}));
    EXPECT_TRUE(Script::indented({}).empty());
    EXPECT_EQ(Script::joined({"a", "b"}), "a\nb\n");
    EXPECT_EQ(Script::tool("/usr/sbin/chpasswd"), Script::Tool::chpasswd);
    EXPECT_EQ(Script::tool("chpasswd"), std::nullopt);
    for (auto path : Script::toolPaths) {
        EXPECT_TRUE(path.starts_with('/')) << path;
    }
}

TEST(AdministratorScript, WrittenDataArrivesByteForByte) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-write-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The literal has 30 characters, so length 31 takes in its terminating NUL too: the data holds
    // one zero byte in the middle and one at the end.
    const std::string data("binary \0\xFF and 'quotes' $x `y`\n", 31);
    const auto destination = Script::checkedPath((folder / "it's.bin").string());
    for (const auto& shell : shells) {
        // Without this, the file left by the first shell could make the second one pass without
        // writing anything.
        std::filesystem::remove(folder / "it's.bin");
        EXPECT_EQ(runWith(shell, Script::joined({Script::write(data, destination)})).status, 0);
        std::ifstream in(folder / "it's.bin", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data) << shell.front();
    }
    std::filesystem::remove_all(folder);
}

/// A batch that uses every builder, with hostile values.
std::string everyBuilder(const std::optional<std::string>& progress) {
    auto lines = Script::header(progress);
    lines.push_back("step 1");
    lines.push_back(Script::bestEffort("/bin/mkdir -p " + Script::checkedPath("/tmp/orvane check/$x `y`"),
                                       "no folder: it's \"odd\"", {"partly"}));
    lines.push_back(Script::write(std::string("data\n"), Script::checkedPath("/tmp/orvane check/f")));
    lines.push_back(Script::write(std::string(), Script::checkedPath("/tmp/orvane check/e")));
    lines.push_back("if /bin/test \"$PARTLY\" = 1; then");
    const auto inner = Script::indented({"end_partly"});
    lines.insert(lines.end(), inner.begin(), inner.end());
    lines.push_back("fi");
    lines.push_back(Script::doneLine());
    return Script::joined(lines);
}

TEST(AdministratorScript, EveryRenderedBatchPassesShellcheckAsPosixShell) {
    if (::access("/usr/bin/shellcheck", X_OK) != 0) {
        GTEST_SKIP() << "shellcheck is not installed (scripts/setup installs it)";
    }
    // The header is checked alone and in a whole batch, each with and without a progress path,
    // since that path changes what the header holds.
    for (const auto& batch :
         {Script::joined(Script::header()), Script::joined(Script::header(Script::checkedPath("/run/user/1000/o p"))),
          everyBuilder(std::nullopt), everyBuilder(Script::checkedPath("/tmp/it's progress"))}) {
        CommandInvocation check;
        check.executable = "/usr/bin/shellcheck";
        check.arguments = {"-s", "sh", "-"};
        check.standardInput = batch;
        const auto output = ProcessRun::execute(check);
        // Shellcheck exits with 0 only when it has nothing to report, so even a style remark fails
        // here.
        EXPECT_EQ(output.status, 0) << output.text() << "\n" << batch;
    }
}

} // namespace
} // namespace ov::administrator_script_test
