// Reading an administrator batch's marker lines: steps, failures, kept changes, warnings, the
// failure code and the end; the log lines and the outcome of every kind of reply.

#include "core/account/AdministratorBatchTranscript.h"

#include <gtest/gtest.h>

namespace ov::batch_transcript_test {
namespace {

using Failure = DisplayAccountChangeFailure;
using Reply = AdministratorBatchReply;

TEST(AdministratorBatchTranscript, MarkerLinesBecomeSteps) {
    const auto transcript = AdministratorBatchTranscript::of(
        "early line\nOVSTEP:1 0\nuseradd: made\nOVWARN:it's off\nOVSTEP:2 3\nOVFAILED:2 9 4\nOVSTEP:R1 4\n"
        "OVKEPT:R1\nOVKEPT:nothing\nOVFAILED:nothing 2 5\nOVFAIL:partly\n");
    ASSERT_EQ(transcript.steps.size(), 3u);
    EXPECT_EQ(transcript.preamble, std::vector<std::string>{"early line"});
    EXPECT_EQ(transcript.steps[0].endedAt, 3);
    EXPECT_EQ(transcript.steps[0].output, std::vector<std::string>{"useradd: made"});
    EXPECT_EQ(transcript.steps[0].warnings, std::vector<std::string>{"it's off"});
    EXPECT_EQ(transcript.steps[1].failedWith, 9);
    EXPECT_EQ(transcript.steps[1].endedAt, 4) << "a step ended by its failure keeps that end";
    EXPECT_TRUE(transcript.steps[2].notUndone);
    EXPECT_EQ(transcript.steps[2].failedWith, 2) << "a failure naming no step marks the last one";
    EXPECT_EQ(transcript.code, "partly");
    EXPECT_FALSE(transcript.isDone);
}

TEST(AdministratorBatchTranscript, OddMarkersAreReadTolerantly) {
    auto transcript = AdministratorBatchTranscript::of("OVWARN:early\nOVFAILED:1 2 3\nOVSTEP:\nOVSTEP:5 x\nOVFAILED:5 x\nOVFAIL:\n");
    ASSERT_EQ(transcript.steps.size(), 2u);
    EXPECT_EQ(transcript.steps[0].id, "?");
    EXPECT_EQ(transcript.steps[1].startedAt, std::nullopt);
    EXPECT_EQ(transcript.steps[1].failedWith, std::nullopt);
    EXPECT_EQ(transcript.code, std::nullopt);
    EXPECT_TRUE(transcript.preamble.empty()) << "a warning before any step is dropped";
    EXPECT_EQ(transcript.logLines().back(), (AdministratorBatchTranscript::LogLine{false, "Administrator batch step 5 done"}));
}

TEST(AdministratorBatchTranscript, LogLinesNameEachStepItsTimeWarningsAndOutput) {
    const auto transcript = AdministratorBatchTranscript::of(
        "one\ntwo\nOVSTEP:1 0\nOVSTEP:2 3\nOVWARN:a\nOVWARN:b\nOVSTEP:R3 10\nOVFAILED:R3 2 12\nOVSTEP:R4 12\nOVKEPT:R4\n"
        "OVDONE 5");
    const std::vector<AdministratorBatchTranscript::LogLine> expected{
        {true, "Administrator batch, before any step: one | two"},
        {false, "Administrator batch step 1 done in 3 s"},
        {true, "Administrator batch step 2 done in 7 s, but a; b"},
        {true, "Administrator batch undo step R3 failed with status 2 in 2 s"},
        {true, "Administrator batch undo step R4 could not be undone in 0 s"},
    };
    EXPECT_EQ(transcript.logLines(), expected) << "an end printed before the start counts as 0 s";

    const auto chatty = AdministratorBatchTranscript::of("OVSTEP:1 0\n" + std::string(500, 'x') + "\nOVDONE 1");
    EXPECT_EQ(chatty.logLines()[0].text, "Administrator batch step 1 done in 1 s: " + std::string(400, 'x') + "\xE2\x80\xA6");
}

TEST(AdministratorBatchTranscript, TheOutcomeOfEveryKindOfReply) {
    struct Case {
        const char* what;
        Reply reply;
        std::optional<Failure> outcome;
    };
    const std::vector<Case> cases{
        {"finished", {Reply::Output{"OVSTEP:1 0\nOVWARN:w\nOVDONE 2\n"}}, std::nullopt},
        {"finished whatever code", {Reply::Output{"OVFAIL:partly\nOVDONE 2\n"}}, std::nullopt},
        {"nothing printed", {Reply::Output{""}}, Failure::failedPartly},
        {"steps but no end", {Reply::Output{"OVSTEP:1 0\n"}}, Failure::failedPartly},
        {"code undone", {Reply::Output{"OVSTEP:1 0\nOVFAIL:undone\n"}}, Failure::failedAndUndone},
        {"code autologin", {Reply::Output{"OVFAIL:autologin\n"}}, Failure::autoLoginRefused},
        {"code filevault", {Reply::Output{"OVFAIL:filevault\n"}}, Failure::failedAndUndone},
        {"another code", {Reply::Output{"OVFAIL:strange\n"}}, Failure::failedPartly},
        {"prompt dismissed", {Reply::Error{Reply::Error::cancelledNumber, ""}}, Failure::cancelled},
        {"error with code account", {Reply::Error{1, "OVSTEP:1 0\nOVFAIL:account\n"}}, Failure::accountKept},
        {"error even with an end", {Reply::Error{1, "OVSTEP:1 0\nOVFAIL:undone\nOVDONE 3\n"}}, Failure::failedAndUndone},
        {"error before any step", {Reply::Error{127, "Error executing command"}}, Failure::failedAndUndone},
        {"error after a step without code", {Reply::Error{2, "OVSTEP:1 0\n"}}, Failure::failedPartly},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(AdministratorBatchTranscript::outcome(testCase.reply), testCase.outcome) << testCase.what;
    }
}

TEST(AdministratorBatchTranscript, LinesAreCutTrimmedAndTheSecretHidden) {
    EXPECT_EQ(AdministratorBatchTranscript::lines("  a \t\r\n\nsecret: pw123 pw123\xE2\x80\xA8 b", "pw123"),
              (std::vector<std::string>{"a", "secret: <pw> <pw>", "b"}));
    EXPECT_EQ(AdministratorBatchTranscript::lines("pw", ""), std::vector<std::string>{"pw"});
}

} // namespace
} // namespace ov::batch_transcript_test
