/*
 * Checks how a support page's address is built from a configurable base, and how the article enum
 * is written to and read from JSON. The address cases go through one table that pairs an article
 * and a base with the full expected text. The enum case ties the JSON text to the order that
 * allCases reports, so renaming or reordering articles shows up here.
 */
#include "computer/core/support/SupportArticle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::computer::support_article_test {
namespace {

TEST(SupportArticleTest, PagesAreFoldersUnderTheBaseWithTheirAnchor) {
    struct Case {
        SupportArticle article;
        std::string base;
        std::string address;
    };
    // The first two rows differ only in the base's trailing slash and must give the same address,
    // so the join adds a slash only where one is missing.
    const Case cases[] = {
        {SupportArticle::camera, "https://support.example/orvane/", "https://support.example/orvane/camera/"},
        {SupportArticle::camera, "https://support.example/orvane", "https://support.example/orvane/camera/"},
        {SupportArticle::sharedSmoothnessFields, "https://support.example/orvane/",
         "https://support.example/orvane/statistics/#share-results"},
        // A query stays a query, and a fragment of the base gives way to the page's own.
        {SupportArticle::camera, "https://support.example/help?lang=de", "https://support.example/help/camera/?lang=de"},
        {SupportArticle::sharedSmoothnessFields, "https://support.example/help#top",
         "https://support.example/help/statistics/#share-results"},
        // A base that cannot be taken apart still gives the page, without the fragment.
        {SupportArticle::sharedSmoothnessFields, "support example/help", "support example/help/statistics/"},
        {SupportArticle::sharedSmoothnessFields, "no-scheme/help", "no-scheme/help/statistics/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(supportAddress(c.article, c.base), c.address) << c.base;
    }
}

TEST(SupportArticleTest, StoredAsItsRawTextInCaseOrder) {
    EXPECT_EQ(nlohmann::json(SupportArticle::sharedSmoothnessFields), "sharedSmoothnessFields");
    EXPECT_EQ(nlohmann::json("camera").get<SupportArticle>(), SupportArticle::camera);
    EXPECT_EQ(allCases<SupportArticle>()[1], SupportArticle::sharedSmoothnessFields);
    // Matching is case-sensitive: unknown text throws instead of falling back to some default
    // article.
    EXPECT_ANY_THROW(nlohmann::json("Camera").get<SupportArticle>());
}

} // namespace
} // namespace ov::computer::support_article_test
