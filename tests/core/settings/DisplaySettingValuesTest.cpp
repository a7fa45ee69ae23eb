/*
 * Checks the stored forms and the equality of the display setting values. A MirrorMember is stored
 * as an object in which exactly one recognised key names the case, with any payload under "_0",
 * and damaged records end in StoredFormError. EncoderRestriction is checked for equality and
 * hashing together, since it is used in an unordered set. The plain choices are stored as tokens
 * that must match letter for letter.
 */
#include "core/settings/DisplaySettingValues.h"

#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace ov::display_setting_values_test {
namespace {

const auto uuid = *Uuid::fromString("16FD2706-8BAF-433B-82EB-8C7FADA847DA");

TEST(MirrorMember, StoredFormHasExactlyOneCaseKey) {
    // Each row is checked in both directions, writing the member and reading the text back.
    const std::pair<MirrorMember, const char*> cases[] = {
        {MirrorMember::automatic(), R"({"automatic":{}})"},
        {MirrorMember::screen(uuid), R"({"screen":{"_0":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"}})"},
        {MirrorMember::display(InstallationID(uuid)),
         R"({"display":{"_0":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"}})"},
    };
    for (const auto& [member, text] : cases) {
        EXPECT_EQ(nlohmann::json(member), nlohmann::json::parse(text));
        EXPECT_EQ(nlohmann::json::parse(text).get<MirrorMember>(), member) << text;
    }
    // Keys that name no case are ignored.
    EXPECT_EQ(nlohmann::json::parse(R"({"automatic":{},"note":1})").get<MirrorMember>(),
              MirrorMember::automatic());
    // Both sides hold the same UUID, so the case itself has to take part in equality.
    EXPECT_NE(MirrorMember::screen(uuid), MirrorMember::display(InstallationID(uuid)));
}

TEST(MirrorMember, DamagedRecordsAreRefused) {
    struct Case {
        const char* text;
        const char* description; // empty: any reason
    };
    // Only recognised keys are counted. {"other":{}} therefore counts as zero keys and fails with
    // the same message as {}, and two recognised keys fail with it too. In the next four rows the
    // key is fine but the payload is not, and the last row is no object at all.
    const Case cases[] = {
        {R"({"automatic":{},"screen":{"_0":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"}})",
         "Invalid number of keys found, expected one."},
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"other":{}})", "Invalid number of keys found, expected one."},
        {R"({"screen":{}})", ""},
        {R"({"screen":{"_0":"not a uuid"}})", ""},
        {R"({"display":{"_0":7}})", ""},
        {R"({"automatic":true})", ""},
        {R"("automatic")", ""},
    };
    for (const auto& c : cases) {
        try {
            (void)nlohmann::json::parse(c.text).get<MirrorMember>();
            // Reached only when the read did not throw; the failure is recorded and the loop goes
            // on to the next row.
            ADD_FAILURE() << c.text << " was read";
        } catch (const StoredFormError& error) {
            if (*c.description != '\0') {
                EXPECT_EQ(error.description(), c.description) << c.text;
            }
        }
    }
}

TEST(EncoderRestriction, LosslessReasonsAreDistinct) {
    using K = EncoderRestriction::Kind;
    // The two lossless values share a kind and differ only in the reason, so for this kind the
    // reason must be compared.
    const auto inSession = EncoderRestriction::lossless(QualityRestriction::rawFailedInSession);
    const auto withDisplay = EncoderRestriction::lossless(QualityRestriction::rawFailedWithDisplay);
    const auto failed = EncoderRestriction::of(K::failedInSession);
    EXPECT_NE(inSession, withDisplay);
    EXPECT_NE(inSession, failed);
    EXPECT_NE(withDisplay, failed);
    EXPECT_EQ(inSession, EncoderRestriction::lossless(QualityRestriction::rawFailedInSession));
    // A payload-free case ignores whatever reason field it carries.
    EXPECT_EQ(failed,
              (EncoderRestriction{K::failedInSession, QualityRestriction::displayCannotDecode}));
    // The value failed goes in twice, so four entries shrink to three. This needs the hash to
    // agree with equality.
    std::unordered_set<EncoderRestriction> set{inSession, withDisplay, failed, failed};
    EXPECT_EQ(set.size(), 3u);
}

TEST(DisplaySettingValues, TokensAreExactAndCaseSensitive) {
    EXPECT_EQ(fromToken<ScreenUse>("mirror"), ScreenUse::mirror);
    // A token that matches no case gives an empty result here, whereas reading it from JSON
    // throws, as the last check shows.
    EXPECT_FALSE(fromToken<ScreenUse>("Mirror"));
    EXPECT_EQ(fromToken<MirrorMemberKind>("builtIn"), MirrorMemberKind::builtIn);
    EXPECT_EQ(fromToken<BrightnessSource>("keys"), BrightnessSource::keys);
    EXPECT_EQ(nlohmann::json(AfterCapture::copyAndClose), "copyAndClose");
    EXPECT_EQ(nlohmann::json("gif").get<ScreenRecordingFormat>(), ScreenRecordingFormat::gif);
    EXPECT_THROW(nlohmann::json("GIF").get<ScreenRecordingFormat>(), StoredFormError);
}

} // namespace
} // namespace ov::display_setting_values_test
