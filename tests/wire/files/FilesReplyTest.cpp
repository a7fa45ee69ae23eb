/*
 * Covers the reply, the change note and the sharing state, each read from and written to exact
 * JSON text. Replies and change notes travel through FilesMessage; the sharing state does not
 * belong to it and is read through a FieldReader directly. The tests separate two kinds of
 * trouble: faults that throw an error with a path, and content that is tolerated, replaced or
 * dropped, and then listed in ignoredFields. The writer tests hold encoded to bounds that the
 * reader tests also check, so that a message this side sends is not one the other side must
 * refuse.
 */
#include "wire/files/FilesReply.h"

#include <string>
#include <vector>

#include "wire/files/FilesChanged.h"
#include "wire/files/FilesSharingState.h"
#include "wire/files/FilesTestSupport.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire::files_reply_test {
namespace {

constexpr MessageKind kReply = MessageKind::filesReply;
constexpr MessageKind kChanged = MessageKind::filesChanged;

// Matches kFile when called with 5 and "a.txt". The negative modified value makes sure that times
// are handled as signed numbers.
FileItem fileItem(std::uint64_t id, std::string name) {
    return FileItem{id, std::move(name), WireFileItemKind::file, 1024, -5, 1'600'000'000'000'000'000, version({1}), false, false};
}
// A folder has no size, and both flags are set so that they appear in the text; version bytes 9,
// 9, 9 become CQkJ in base64.
FileItem folderItem(std::uint64_t id, std::string name) {
    return FileItem{id, std::move(name), WireFileItemKind::folder, std::nullopt, 0, 0, version({9, 9, 9}), true, true};
}

// Member order and spacing count, because the round trip compares bytes. The two false flags of
// fileItem are absent here, so a writer that emitted them would fail.
constexpr const char* kFile = R"({"id":5,"name":"a.txt","kind":"file","size":1024,"modified":-5,"created":1600000000000000000,"version":"AQ=="})";
constexpr const char* kFolder = R"({"id":6,"name":"Sub","kind":"folder","modified":0,"created":0,"version":"CQkJ","hidden":true,"readOnly":true})";

TEST(FilesReplyTest, RepliesRoundTripByteForByte) {
    FilesReply page{7, WireFileOutcome::ok};
    page.items = std::vector<FileItem>{fileItem(5, "a.txt"), folderItem(6, "Sub")};
    page.next = 2;
    FilesReply read{8, WireFileOutcome::ok};
    read.item = fileItem(5, "a.txt");
    read.length = 4'194'304;
    // An empty list differs from no list: because items holds a vector, "items":[] is written,
    // while the cancelled reply below leaves items unset and writes no such member.
    FilesReply emptyPage{9, WireFileOutcome::ok};
    emptyPage.items = std::vector<FileItem>{};
    const struct {
        std::string body;
        FilesReply reply;
    } cases[] = {
        {std::string(R"({"id":7,"outcome":"ok","items":[)") + kFile + "," + kFolder + R"(],"next":2})", page},
        {std::string(R"({"id":8,"outcome":"ok","item":)") + kFile + R"(,"length":4194304})", read},
        {R"({"id":9,"outcome":"ok","items":[]})", emptyPage},
        {R"({"id":4294967295,"outcome":"cancelled"})", FilesReply{UINT32_MAX, WireFileOutcome::cancelled}},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.body, FilesMessage{c.reply});
    }
}

TEST(FilesReplyTest, EveryOutcomeTokenIsItsCaseName) {
    const std::string_view tokens[] = {"ok",     "notFound", "moved",   "changed",  "exists",    "conflict",
                                       "denied", "noSpace",  "tooLarge", "invalid", "cancelled", "failed"};
    const auto cases = allCases<WireFileOutcome>();
    // This must be an ASSERT, since the loop indexes tokens by the position of the case. A new
    // outcome without a token here stops the test at this line instead of reading past the array.
    ASSERT_EQ(cases.size(), std::size(tokens));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string body = R"({"id":1,"outcome":")" + std::string(tokens[i]) + R"("})";
        expectRoundTrip(body, FilesMessage{FilesReply{1, cases[i]}});
    }
}

// Repeats one and the same file, so ids and names are duplicates; the 1000-item body below is
// still accepted.
std::string itemsOf(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? "," : "") + std::string(kFile);
    }
    return text + "]";
}

TEST(FilesReplyTest, ReadingRefusesTheFirstFaultAndToleratesAnUnknownOutcome) {
    // A well-formed but unknown token reads as failed, so a reply with a newer outcome still
    // answers its request. The path in ignoredFields is the only trace that the token was
    // replaced.
    const auto unknown = decodeFiles(kReply, R"({"id":1,"outcome":"exploded"})");
    EXPECT_EQ(std::get<FilesReply>(unknown.message.value).outcome, WireFileOutcome::failed);
    EXPECT_EQ(unknown.ignoredFields, (Paths{"outcome"}));

    // The largest accepted page; the table below holds the same list with one item more.
    const auto thousand = decodeFiles(kReply, R"({"id":1,"outcome":"ok","items":)" + itemsOf(1000) + "}");
    EXPECT_EQ(std::get<FilesReply>(thousand.message.value).items->size(), 1000u);

    // Tolerance for an unknown outcome has limits: a number is a wrong type and a 65-letter token
    // is out of range. Other tokens get no such tolerance, as the item kind "link" shows. The size
    // rule depends on the kind: a file without one is refused, while the folder rows get past it
    // and fail on later members. The version "-_8=" uses the URL-safe base64 alphabet, which is
    // not accepted.
    const struct {
        std::string body;
        WireError expected;
    } cases[] = {
        {R"({"id":0,"outcome":"ok"})", WireError::valueOutOfRange(kReply, "id")},
        {R"({"id":1})", WireError::missingField(kReply, "outcome")},
        {R"({"id":1,"outcome":3})", WireError::wrongType(kReply, "outcome")},
        {R"({"id":1,"outcome":")" + std::string(65, 'o') + R"("})", WireError::valueOutOfRange(kReply, "outcome")},
        {R"({"id":1,"outcome":"ok","items":)" + itemsOf(1001) + "}", WireError::valueOutOfRange(kReply, "items")},
        {R"({"id":1,"outcome":"ok","items":{}})", WireError::wrongType(kReply, "items")},
        {R"({"id":1,"outcome":"ok","items":[1]})", WireError::wrongType(kReply, "items[0]")},
        {R"({"id":1,"outcome":"ok","items":[)" + std::string(kFile) +
             R"(,{"id":6,"name":"b","kind":"file","modified":0,"created":0,"version":"AQ=="}]})",
         WireError::missingField(kReply, "items[1].size")},
        {R"({"id":1,"outcome":"ok","item":{"id":6,"name":"b","kind":"file","modified":0,"created":0,"version":"AQ=="}})",
         WireError::missingField(kReply, "item.size")},
        {R"({"id":1,"outcome":"ok","item":{"id":6,"name":"b","kind":"link","modified":0,"created":0,"version":"AQ=="}})",
         WireError::unsupportedValue(kReply, "item.kind")},
        {R"({"id":1,"outcome":"ok","item":{"id":6,"name":"b","kind":"folder","modified":0,"created":0}})",
         WireError::missingField(kReply, "item.version")},
        {R"({"id":1,"outcome":"ok","item":{"id":6,"name":"b","kind":"folder","modified":0,"created":0,"version":"-_8="}})",
         WireError::unsupportedValue(kReply, "item.version")},
        {R"({"id":1,"outcome":"ok","item":{"id":6,"name":"b","kind":"folder","modified":0,"created":0,"version":"AQ==","hidden":"yes"}})",
         WireError::wrongType(kReply, "item.hidden")},
        {R"({"id":1,"outcome":"ok","item":[]})", WireError::wrongType(kReply, "item")},
        {R"({"id":1,"outcome":"ok","next":-1})", WireError::valueOutOfRange(kReply, "next")},
        {R"({"id":1,"outcome":"ok","length":4194305})", WireError::valueOutOfRange(kReply, "length")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeFiles(kReply, c.body), c.expected);
    }
}

TEST(FilesReplyTest, AFolderSizeIsIgnoredAtItsPath) {
    // The same folder stands in the list and in the single item, because each place must report
    // the surplus size under its own path.
    const auto decoded = decodeFiles(
        kReply, R"({"id":1,"outcome":"ok","items":[{"id":6,"name":"b","kind":"folder","size":4,"modified":0,"created":0,"version":"AQ=="}],)"
                R"("item":{"id":6,"name":"b","kind":"folder","size":4,"modified":0,"created":0,"version":"AQ=="}})");
    const auto& reply = std::get<FilesReply>(decoded.message.value);
    // The value 4 must not reach the item: a folder that kept it would break the rule that only
    // files carry a size.
    EXPECT_FALSE((*reply.items)[0].size);
    EXPECT_FALSE(reply.item->size);
    EXPECT_EQ(decoded.ignoredFields, (Paths{"items[0].size", "item.size"}));
}

TEST(FilesReplyTest, WritingRefusesWhatTheReaderRefuses) {
    FileItem sizeless = fileItem(3, "c");
    // Clearing the size makes a file that can be built in memory but not sent; the writer reports
    // it as a missing field, just as the reader does.
    sizeless.size.reset();
    FilesReply zeroId{0, WireFileOutcome::ok};
    FilesReply sizelessInList{1, WireFileOutcome::ok};
    sizelessInList.items = std::vector<FileItem>{fileItem(1, "a"), sizeless};
    FilesReply sizelessItem{1, WireFileOutcome::ok};
    sizelessItem.item = sizeless;
    FilesReply tooMany{1, WireFileOutcome::ok};
    tooMany.items = std::vector<FileItem>(1001, fileItem(1, "a"));
    FilesReply badName{1, WireFileOutcome::ok};
    badName.item = fileItem(1, "..");
    FilesReply tooLong{1, WireFileOutcome::ok};
    // One over 4194304, the largest length that round trips above.
    tooLong.length = 4'194'305;
    const struct {
        FilesReply reply;
        WireError expected;
    } cases[] = {
        {zeroId, WireError::valueOutOfRange(kReply, "id")},
        {sizelessInList, WireError::missingField(kReply, "items[1].size")},
        {sizelessItem, WireError::missingField(kReply, "item.size")},
        {tooMany, WireError::valueOutOfRange(kReply, "items")},
        {badName, WireError::unsupportedValue(kReply, "item.name")},
        {tooLong, WireError::valueOutOfRange(kReply, "length")},
    };
    for (const auto& c : cases) {
        EXPECT_WIRE_ERROR(FilesMessage{c.reply}.encoded(), c.expected);
    }
}

TEST(FilesChangedTest, NotesRoundTripByteForByte) {
    const struct {
        const char* body;
        FilesChanged note;
    } cases[] = {
        {R"({"epoch":3,"counter":18446744073709551615,"changes":[{"root":1,"path":[]},{"root":2,"path":["a","b"]}]})",
         FilesChanged{3, UINT64_MAX, FilesChanged::Folders{{{1, {}}, {2, {"a", "b"}}}}}},
        {R"({"epoch":3,"counter":0,"all":true})", FilesChanged{3, 0, FilesChanged::All{}}},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.body, FilesMessage{c.note});
    }
}

// With "all":true the reader does not look into changes: an empty list, refused in the table below
// when it stands alone, is here only reported as ignored.
TEST(FilesChangedTest, ReadingTakesAllOverChangesAndRefusesTheFirstFault) {
    const auto all = decodeFiles(kChanged, R"({"epoch":1,"counter":2,"all":true,"changes":[]})");
    EXPECT_TRUE(std::holds_alternative<FilesChanged::All>(std::get<FilesChanged>(all.message.value).scope));
    EXPECT_EQ(all.ignoredFields, (Paths{"changes"}));

    // Builds 257 otherwise valid folders, so that the count alone is at fault. An empty path is
    // valid and also appears in the round trip above.
    std::string many = "[";
    for (int i = 0; i < 257; ++i) {
        many += i ? R"(,{"root":0,"path":[]})" : R"({"root":0,"path":[]})";
    }
    many += "]";
    // A false "all" counts as no "all", so that row fails for lack of changes. Path errors carry
    // both indexes: in changes[0].path[1], "ok" at index 0 passes and ".." at index 1 does not.
    const struct {
        std::string body;
        WireError expected;
    } cases[] = {
        {R"({"epoch":0,"counter":0,"all":true})", WireError::valueOutOfRange(kChanged, "epoch")},
        {R"({"epoch":1,"all":true})", WireError::missingField(kChanged, "counter")},
        {R"({"epoch":1,"counter":0,"all":false})", WireError::missingField(kChanged, "changes")},
        {R"({"epoch":1,"counter":0,"all":1})", WireError::wrongType(kChanged, "all")},
        {R"({"epoch":1,"counter":0,"changes":[]})", WireError::valueOutOfRange(kChanged, "changes")},
        {R"({"epoch":1,"counter":0,"changes":)" + many + "}", WireError::valueOutOfRange(kChanged, "changes")},
        {R"({"epoch":1,"counter":0,"changes":[{"root":0,"path":["ok",".."]}]})",
         WireError::unsupportedValue(kChanged, "changes[0].path[1]")},
        {R"({"epoch":1,"counter":0,"changes":[{"path":[]}]})", WireError::missingField(kChanged, "changes[0].root")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeFiles(kChanged, c.body), c.expected);
    }
}

TEST(FilesChangedTest, WritingRefusesWhatTheReaderRefuses) {
    // A note that names no folder is refused, so a change without known folders has to be sent as
    // All. In the last row the first folder is valid, which shows that the index in the path is
    // that of the faulty one.
    const struct {
        FilesChanged note;
        WireError expected;
    } cases[] = {
        {FilesChanged{0, 0, FilesChanged::All{}}, WireError::valueOutOfRange(kChanged, "epoch")},
        {FilesChanged{1, 0, FilesChanged::Folders{}}, WireError::valueOutOfRange(kChanged, "changes")},
        {FilesChanged{1, 0, FilesChanged::Folders{std::vector<FilesChanged::FileFolder>(257)}},
         WireError::valueOutOfRange(kChanged, "changes")},
        {FilesChanged{1, 0, FilesChanged::Folders{{{0, {}}, {0, {"a/b"}}}}},
         WireError::unsupportedValue(kChanged, "changes[1].path[0]")},
    };
    for (const auto& c : cases) {
        EXPECT_WIRE_ERROR(FilesMessage{c.note}.encoded(), c.expected);
    }
}

// Reads the state without FilesMessage, whose decode reports this kind as unexpected. The ignored
// paths are collected during the read, so they are fetched after it; if the read throws, the
// caller's list is left as it was.
FilesSharingState readSharing(std::string_view body, Paths& ignored) {
    const StructuredObject object = StructuredTextParser::object(bytesOf(body));
    FieldReader reader(FieldSubject::message(FilesSharingState::kind), object);
    const auto state = FilesSharingState::read(reader);
    ignored = reader.ignoredFields();
    return state;
}

// Sharing fails closed: a string other than the exact token "on" reads as off. Case matters, so
// "ON" gives off and is reported as ignored, whereas a plain "off" is understood and reports
// nothing.
TEST(FilesSharingStateTest, OnlyOnReadsAsSharing) {
    const struct {
        const char* body;
        WireFilesSharing sharing;
        Paths ignored;
    } cases[] = {
        {R"({"sharing":"on"})", WireFilesSharing::on, {}},
        {R"({"sharing":"off"})", WireFilesSharing::off, {}},
        {R"({"sharing":"ON"})", WireFilesSharing::off, {"sharing"}},
        {R"({"sharing":"maybe"})", WireFilesSharing::off, {"sharing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Paths ignored;
        EXPECT_EQ(readSharing(c.body, ignored).sharing, c.sharing);
        EXPECT_EQ(ignored, c.ignored);
    }
    Paths ignored;
    // The fallback to off covers unknown strings only. A missing member or a boolean is an error,
    // so true can't be mistaken for "on".
    EXPECT_WIRE_ERROR(readSharing("{}", ignored), WireError::missingField(MessageKind::filesSharingState, "sharing"));
    EXPECT_WIRE_ERROR(readSharing(R"({"sharing":true})", ignored),
                      WireError::wrongType(MessageKind::filesSharingState, "sharing"));

    // Checks the writing direction on the bare body, without a header.
    const auto on = bodyBytes(FilesSharingState{WireFilesSharing::on});
    EXPECT_EQ(std::string(on.begin(), on.end()), R"({"sharing":"on"})");
}

}  // namespace
}  // namespace ov::wire::files_reply_test
