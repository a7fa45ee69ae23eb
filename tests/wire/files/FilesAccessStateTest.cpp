/*
 * Pins the JSON body of the files access message in both directions. Tables pair a body with the
 * state or the error it must give, and two small builders wrap hand-written JSON so that a row
 * shows little more than its faulty part. Reading goes through decodeFiles and writing through
 * FilesMessage::encoded, and both are held to the same bounds: an epoch of at least 1 and between
 * 1 and 32 roots. An error names the path of the fault, such as roots[1].name.
 */
#include "wire/files/FilesAccessState.h"

#include <string>
#include <vector>

#include "wire/files/FilesTestSupport.h"

namespace ov::wire::files_access_state_test {
namespace {

constexpr MessageKind kKind = MessageKind::filesAccess;

// The last value, false, has no member in the expected text, while disk below has "readOnly":true
// written. A false flag is left out of the body, so writing it would break the byte comparison.
const FileRoot home{1, WireFileRootKind::home, "Home", 500'000'000'000, 120'000'000'000, false};
// The largest capacity must come back as 18446744073709551615; passing it through a double would
// round it to 2^64.
const FileRoot disk{2, WireFileRootKind::disk, "Backup", UINT64_MAX, 0, true};

TEST(FilesAccessStateTest, EveryCaseRoundTripsByteForByte) {
    const struct {
        const char* body;
        FilesAccessState state;
    } cases[] = {
        {R"({"access":"allowed","epoch":3,"roots":[{"id":1,"kind":"home","name":"Home","capacity":500000000000,"available":120000000000},{"id":2,"kind":"disk","name":"Backup","capacity":18446744073709551615,"available":0,"readOnly":true}]})",
         FilesAccessState::allowed(3, {home, disk})},
        {R"({"access":"awaitingApproval"})", FilesAccessState::awaitingApproval()},
        {R"({"access":"denied"})", FilesAccessState::denied()},
        {R"({"access":"notShared"})", FilesAccessState::notShared()},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.body, FilesMessage{c.state});
    }
}

std::string allowedWith(const std::string& roots) { return R"({"access":"allowed","epoch":1,"roots":)" + roots + "}"; }
// The tail is pasted after the last member, so it must be empty or begin with a comma.
std::string rootWith(const std::string& tail) {
    return R"({"id":1,"kind":"home","name":"H","capacity":1,"available":1)" + tail + "}";
}

TEST(FilesAccessStateTest, ReadingRefusesTheFirstFaultAtItsPath) {
    // One root more than the 32 that the writing test accepts. The separator is added before each
    // root but the first, since a trailing comma would be a syntax error instead.
    std::string thirtyThree = "[";
    for (int i = 0; i < 33; ++i) {
        thirtyThree += (i ? "," : "") + rootWith("");
    }
    thirtyThree += "]";
    // Rows with two faults fix the order of checks: epoch 0 with an empty list must be reported as
    // the epoch, not as the roots.
    const struct {
        std::string body;
        WireError expected;
    } cases[] = {
        {R"({"access":"shared"})", WireError::unsupportedValue(kKind, "access")},
        {R"({})", WireError::missingField(kKind, "access")},
        {R"({"access":"allowed","epoch":0,"roots":[]})", WireError::valueOutOfRange(kKind, "epoch")},
        {R"({"access":"allowed","roots":[]})", WireError::missingField(kKind, "epoch")},
        {R"({"access":"allowed","epoch":1})", WireError::missingField(kKind, "roots")},
        {allowedWith("{}"), WireError::wrongType(kKind, "roots")},
        {allowedWith("[]"), WireError::valueOutOfRange(kKind, "roots")},
        {allowedWith(thirtyThree), WireError::valueOutOfRange(kKind, "roots")},
        {allowedWith("[" + rootWith("") + ",3]"), WireError::wrongType(kKind, "roots[1]")},
        {allowedWith("[" + rootWith("") + "," + rootWith("") + R"(,{"id":3,"kind":"disk","name":"..","capacity":1,"available":1}])"),
         WireError::unsupportedValue(kKind, "roots[2].name")},
        {allowedWith(R"([{"id":1,"kind":"cloud","name":"H","capacity":1,"available":1}])"),
         WireError::unsupportedValue(kKind, "roots[0].kind")},
        {allowedWith("[" + rootWith(R"(,"readOnly":1)") + "]"), WireError::wrongType(kKind, "roots[0].readOnly")},
        {allowedWith(R"([{"id":1,"kind":"home","name":"H","available":1}])"),
         WireError::missingField(kKind, "roots[0].capacity")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeFiles(kKind, c.body), c.expected);
    }
}

TEST(FilesAccessStateTest, UnrequestedMembersAreReportedAtTheirPaths) {
    const auto denied = decodeFiles(kKind, R"({"access":"denied","epoch":4})");
    EXPECT_TRUE(denied.message == FilesMessage{FilesAccessState::denied()});
    EXPECT_EQ(denied.ignoredFields, (Paths{"epoch"}));

    // The unknown member sits inside an array element, so its reported path carries the index as
    // well as the name.
    const auto allowed = decodeFiles(kKind, allowedWith("[" + rootWith(R"(,"colour":"red")") + "]"));
    EXPECT_EQ(allowed.ignoredFields, (Paths{"roots[0].colour"}));
}

TEST(FilesAccessStateTest, WritingRefusesWhatTheReaderRefuses) {
    FileRoot badName = home;
    badName.name = "a/b";
    const struct {
        FilesAccessState state;
        WireError expected;
    } cases[] = {
        {FilesAccessState::allowed(0, {home}), WireError::valueOutOfRange(kKind, "epoch")},
        {FilesAccessState::allowed(1, {}), WireError::valueOutOfRange(kKind, "roots")},
        {FilesAccessState::allowed(1, std::vector<FileRoot>(33, home)), WireError::valueOutOfRange(kKind, "roots")},
        {FilesAccessState::allowed(1, {home, badName}), WireError::unsupportedValue(kKind, "roots[1].name")},
    };
    for (const auto& c : cases) {
        EXPECT_WIRE_ERROR(FilesMessage{c.state}.encoded(), c.expected);
    }
    // The upper bound is inclusive. The copies share one id, so repeated ids are no fault to the
    // writer.
    EXPECT_NO_THROW(FilesMessage{FilesAccessState::allowed(1, std::vector<FileRoot>(32, home))}.encoded());
}

}  // namespace
}  // namespace ov::wire::files_access_state_test
