/*
 * Pins the JSON form of each file operation, from the member order of its body to the error for a
 * bad value. A request is an id plus one operation out of a fixed set, and the op token decides
 * which further members are read. Small builders produce stat and read bodies from raw JSON, so
 * that long paths and odd versions can be put in without repeating the rest. Reading errors,
 * accepted edges, ignored members and writing errors are tested apart, and the writer must detect
 * a fault before it has put out a byte.
 */
#include "wire/files/FilesRequest.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "wire/files/FilesTestSupport.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire::files_request_test {
namespace {

constexpr MessageKind kKind = MessageKind::filesRequest;

// Takes the operation by value and moves it on, so a row can pass a temporary of any operation
// type.
FilesMessage request(std::uint32_t id, FilesRequest::Operation operation) {
    return FilesMessage{FilesRequest{id, std::move(operation)}};
}

TEST(FilesRequestTest, EveryOperationRoundTripsByteForByte) {
    using R = FilesRequest;
    // Shared by the list and stat rows: the address is written the same way in both, as root, path
    // and item after the op, and list adds its cursor behind it.
    const FileAddress report{1, {"Documents", "Reports"}, 42};
    // Optional members appear in both forms, with cursor, replaces and the trash version once set
    // and once absent; an absent one is left out, not written as null. Extreme values guard the
    // number handling: offset takes UINT64_MAX and modified takes INT64_MIN, so one must be
    // unsigned and the other signed. Versions are base64: bytes 1, 2, 3 give AQID, and 1, 2 give
    // AQI= with padding.
    const struct {
        const char* body;
        FilesMessage message;
    } cases[] = {
        {R"({"id":7,"op":"list","root":1,"path":["Documents","Reports"],"item":42,"cursor":100})",
         request(7, R::List{report, 100})},
        {R"({"id":7,"op":"list","root":0,"path":[],"item":0})", request(7, R::List{{0, {}, 0}, std::nullopt})},
        {R"({"id":8,"op":"stat","root":1,"path":["Documents","Reports"],"item":42})", request(8, R::Stat{report})},
        {R"({"id":9,"op":"read","root":1,"path":["a.txt"],"item":5,"version":"AQID","offset":18446744073709551615,"length":4194304})",
         request(9, R::Read{{1, {"a.txt"}, 5}, version({1, 2, 3}), UINT64_MAX, 4'194'304})},
        {R"({"id":10,"op":"upload","root":1,"path":["Inbox"],"item":3,"name":"photo \"1\".jpg","size":123456,"modified":-9223372036854775808,"replaces":{"item":77,"version":"AQ=="}})",
         request(10, R::Upload{{1, {"Inbox"}, 3}, "photo \"1\".jpg", 123456, INT64_MIN, R::Replaced{77, version({1})}})},
        {R"({"id":10,"op":"upload","root":1,"path":[],"item":0,"name":"a","size":0,"modified":1700000000000000000})",
         request(10, R::Upload{{1, {}, 0}, "a", 0, 1'700'000'000'000'000'000, std::nullopt})},
        {R"({"id":11,"op":"commit","upload":10})", request(11, R::Commit{10})},
        {R"({"id":12,"op":"folder","root":2,"path":[],"item":0,"name":"New Folder"})",
         request(12, R::Folder{{2, {}, 0}, "New Folder"})},
        {R"({"id":13,"op":"rename","root":1,"path":["old.txt"],"item":5,"to":{"path":["Archive"],"item":6,"name":"new.txt"}})",
         request(13, R::Rename{{1, {"old.txt"}, 5}, R::Destination{{"Archive"}, 6, "new.txt"}})},
        {R"({"id":14,"op":"trash","root":1,"path":["x"],"item":9,"version":"AQI="})",
         request(14, R::Trash{{1, {"x"}, 9}, version({1, 2})})},
        {R"({"id":14,"op":"trash","root":1,"path":["x"],"item":9})", request(14, R::Trash{{1, {"x"}, 9}, std::nullopt})},
        {R"({"id":4294967295,"op":"cancel","request":9})", request(UINT32_MAX, R::Cancel{9})},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.body, c.message);
    }
}

TEST(FilesRequestTest, OperationTokensFollowDeclarationOrder) {
    const auto cases = allCases<FilesRequest::Op>();
    const std::string_view tokens[] = {"list", "stat", "read", "upload", "commit", "folder", "rename", "trash", "cancel"};
    // The loop uses one index for both lists, so their sizes must agree before it starts.
    ASSERT_EQ(cases.size(), std::size(tokens));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each enum value must equal its position, counted from 0 without gaps. Inserting an
        // operation in the middle or assigning explicit values breaks this, even if the tokens
        // still match.
        EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
        EXPECT_EQ(toToken(cases[i]), tokens[i]);
    }
    // The token can also be had from an operation value, without building a request around it.
    EXPECT_EQ(FilesRequest::name(FilesRequest::Commit{3}), "commit");
}

// Builds a JSON array of count equal names; zero gives "[]". Repeated names are valid, so only the
// depth is under test.
std::string pathOf(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\"n\"" : ",\"n\"");
    }
    return text + "]";
}

// The path is pasted in as raw JSON, so a caller can also pass something that is not an array.
std::string stat(const std::string& path) {
    return R"({"id":1,"op":"stat","root":0,"path":)" + path + R"(,"item":0})";
}
// The tail must start with a comma. It supplies version, offset and length, so leaving one out
// tests a missing member.
std::string readWith(const std::string& tail) {
    return R"({"id":1,"op":"read","root":0,"path":[],"item":0)" + tail + "}";
}

TEST(FilesRequestTest, ReadingRefusesTheFirstFaultAtItsPath) {
    const std::string name255(255, 'x');
    const std::string name256(256, 'x');
    // 84 + 4 = 88 base64 characters are 22 groups of 3 bytes, less one for the padding: 65 bytes.
    // A 64-byte version also takes 88 characters, so the length of the text can't tell them apart
    // and the decoded size has to be checked.
    const std::string sixtyFiveBytes = "\"" + std::string(84, 'A') + "AAE=\"";
    // The error kind tells which check failed. A version of 92 characters is out of range by its
    // text length, whereas the 65-byte one passes that check and is unsupported after decoding.
    // Names divide likewise: 256 bytes is out of range, but "..", "." or a slash is unsupported.
    // Members of a nested object get its name as a prefix, as in replaces.item and to.path[1].
    // Tokens are case-sensitive, so "List" is refused like an unknown operation.
    const struct {
        std::string body;
        WireError expected;
    } cases[] = {
        {R"({"id":0,"op":"cancel","request":1})", WireError::valueOutOfRange(kKind, "id")},
        {R"({"op":"cancel","request":1})", WireError::missingField(kKind, "id")},
        {R"({"id":1,"op":"commit","upload":0})", WireError::valueOutOfRange(kKind, "upload")},
        {R"({"id":1,"op":"cancel","request":0})", WireError::valueOutOfRange(kKind, "request")},
        {R"({"id":1,"op":"delete"})", WireError::unsupportedValue(kKind, "op")},
        {R"({"id":1,"op":"List"})", WireError::unsupportedValue(kKind, "op")},
        {R"({"id":1,"op":7})", WireError::wrongType(kKind, "op")},
        {readWith(R"(,"version":"AQ==","offset":0,"length":4194305)"), WireError::valueOutOfRange(kKind, "length")},
        {readWith(R"(,"version":"AQ==","offset":0,"length":0)"), WireError::valueOutOfRange(kKind, "length")},
        {readWith(R"(,"version":"AQ==","offset":-1,"length":1)"), WireError::valueOutOfRange(kKind, "offset")},
        {readWith(R"(,"offset":0,"length":1)"), WireError::missingField(kKind, "version")},
        {readWith(R"(,"version":"not base64!","offset":0,"length":1)"), WireError::unsupportedValue(kKind, "version")},
        {readWith(R"(,"version":)" + sixtyFiveBytes + R"(,"offset":0,"length":1)"),
         WireError::unsupportedValue(kKind, "version")},
        {readWith(R"(,"version":")" + std::string(92, 'A') + R"(","offset":0,"length":1)"),
         WireError::valueOutOfRange(kKind, "version")},
        {readWith(R"(,"version":5,"offset":0,"length":1)"), WireError::wrongType(kKind, "version")},
        {stat(pathOf(65)), WireError::valueOutOfRange(kKind, "path")},
        {stat(R"("a")"), WireError::wrongType(kKind, "path")},
        {R"({"id":1,"op":"stat","root":0,"item":0})", WireError::missingField(kKind, "path")},
        {stat(R"(["a",".."])"), WireError::unsupportedValue(kKind, "path[1]")},
        {stat(R"(["."])"), WireError::unsupportedValue(kKind, "path[0]")},
        {stat(R"(["a","b","c/d"])"), WireError::unsupportedValue(kKind, "path[2]")},
        {stat(R"(["a\u0000b"])"), WireError::unsupportedValue(kKind, "path[0]")},
        {stat(R"(["a",""])"), WireError::unsupportedValue(kKind, "path[1]")},
        {stat(R"(["a",3])"), WireError::wrongType(kKind, "path[1]")},
        {stat("[\"" + name256 + "\"]"), WireError::valueOutOfRange(kKind, "path[0]")},
        // Lengths and types of every element are checked before any name rule.
        {stat("[\"..\",\"" + name256 + "\"]"), WireError::valueOutOfRange(kKind, "path[1]")},
        {R"({"id":1,"op":"stat","root":4294967296,"path":[],"item":0})", WireError::valueOutOfRange(kKind, "root")},
        {R"({"id":1,"op":"stat","root":0,"path":[],"item":-1})", WireError::valueOutOfRange(kKind, "item")},
        {R"({"id":1,"op":"list","root":0,"path":[],"item":0,"cursor":4294967296})",
         WireError::valueOutOfRange(kKind, "cursor")},
        {R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"a","size":1,"modified":0,"replaces":5})",
         WireError::wrongType(kKind, "replaces")},
        {R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"a","size":1,"modified":0,"replaces":{"item":2}})",
         WireError::missingField(kKind, "replaces.version")},
        {R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"a","size":1,"modified":0,"replaces":{"item":-2,"version":"AQ=="}})",
         WireError::valueOutOfRange(kKind, "replaces.item")},
        {R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"..","size":1,"modified":0})",
         WireError::unsupportedValue(kKind, "name")},
        {"{\"id\":1,\"op\":\"folder\",\"root\":0,\"path\":[],\"item\":0,\"name\":\"" + name256 + "\"}",
         WireError::valueOutOfRange(kKind, "name")},
        {R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"a","size":1,"modified":9223372036854775808})",
         WireError::valueOutOfRange(kKind, "modified")},
        {R"({"id":1,"op":"rename","root":0,"path":[],"item":0})", WireError::missingField(kKind, "to")},
        {R"({"id":1,"op":"rename","root":0,"path":[],"item":0,"to":{"path":["a","/"],"item":1,"name":"b"}})",
         WireError::unsupportedValue(kKind, "to.path[1]")},
        {R"({"id":1,"op":"rename","root":0,"path":[],"item":0,"to":{"path":[],"item":1,"name":""}})",
         WireError::unsupportedValue(kKind, "to.name")},
        {R"({"id":1,"op":"trash","root":0,"path":[],"item":0,"version":""})", WireError::unsupportedValue(kKind, "version")},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the body is added to a failure message to tell which
        // row failed.
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeFiles(kKind, c.body), c.expected);
    }
}

TEST(FilesRequestTest, AcceptsTheEdgesOfEveryBound) {
    const std::string name255(255, 'x');
    // The counterpart of the 65-name row above: 64 names are the deepest path accepted.
    const auto deep = decodeFiles(kKind, stat(pathOf(64)));
    // This reference points into deep, so the decoded result has to be a named variable that
    // outlives it.
    const auto& statOp = std::get<FilesRequest::Stat>(std::get<FilesRequest>(deep.message.value).operation);
    EXPECT_EQ(statOp.address.path.size(), 64u);

    // Two edges in one path: a leading dot is allowed although "." alone is not, and a name may be
    // 255 bytes long.
    const auto named = decodeFiles(kKind, stat("[\".a\",\"" + name255 + "\"]"));
    EXPECT_EQ(std::get<FilesRequest::Stat>(std::get<FilesRequest>(named.message.value).operation).address.path,
              (Paths{".a", name255}));
}

TEST(FilesRequestTest, MembersOfOtherOperationsAreReportedAsIgnored) {
    // Here cursor is known to list but not to upload, so it counts as unrequested and does not
    // fail the request. The stray x shows that a nested object reports its own surplus under its
    // prefix.
    const auto decoded = decodeFiles(
        kKind, R"({"id":1,"op":"upload","root":0,"path":[],"item":0,"name":"a","size":1,"modified":0,)"
               R"("cursor":3,"replaces":{"item":2,"version":"AQ==","x":1}})");
    EXPECT_EQ(decoded.ignoredFields, (Paths{"cursor", "replaces.x"}));

    // From here on this variable hides the stat helper, which is why the body is written out in
    // full.
    const auto stat = decodeFiles(kKind, R"({"id":1,"op":"stat","root":0,"path":[],"item":0,"cursor":3})");
    EXPECT_EQ(stat.ignoredFields, (Paths{"cursor"}));
}

TEST(FilesRequestTest, WritingRefusesWhatTheReaderRefusesAndWritesNothing) {
    using R = FilesRequest;
    // One name over the 64 that a path may hold.
    const std::vector<std::string> tooDeep(65, "n");
    // The empty braces stand for a default address, which passes the checks; otherwise these rows
    // would report the address and not the length or name they are about.
    const struct {
        FilesRequest request;
        WireError expected;
    } cases[] = {
        {{0, R::Cancel{1}}, WireError::valueOutOfRange(kKind, "id")},
        {{1, R::Cancel{0}}, WireError::valueOutOfRange(kKind, "request")},
        {{1, R::Commit{0}}, WireError::valueOutOfRange(kKind, "upload")},
        {{1, R::Read{{}, version({1}), 0, 0}}, WireError::valueOutOfRange(kKind, "length")},
        {{1, R::Read{{}, version({1}), 0, 4'194'305}}, WireError::valueOutOfRange(kKind, "length")},
        {{1, R::Stat{{0, tooDeep, 0}}}, WireError::valueOutOfRange(kKind, "path")},
        {{1, R::List{{0, {"a", ".."}, 0}, {}}}, WireError::unsupportedValue(kKind, "path[1]")},
        {{1, R::Upload{{}, "a/b", 1, 0, {}}}, WireError::unsupportedValue(kKind, "name")},
        {{1, R::Folder{{}, std::string(256, 'x')}}, WireError::valueOutOfRange(kKind, "name")},
        {{1, R::Rename{{}, R::Destination{{"ok", ""}, 1, "b"}}}, WireError::unsupportedValue(kKind, "to.path[1]")},
        {{1, R::Rename{{}, R::Destination{{}, 1, "."}}}, WireError::unsupportedValue(kKind, "to.name")},
    };
    for (const auto& c : cases) {
        // Each request is refused twice, first as a whole message and then by its own write, so
        // the checks can't live in the framing alone.
        EXPECT_WIRE_ERROR(FilesMessage{c.request}.encoded(), c.expected);
        std::vector<std::uint8_t> out;
        ObjectFields fields(out);
        EXPECT_WIRE_ERROR(c.request.write(fields), c.expected);
        // An empty buffer proves that the fault is found before output begins: even a bad last
        // member, such as to.name in the rename row, leaves no partial object behind.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace ov::wire::files_request_test
