/*
 * Feeds XML texts to FeedDocument::read and checks the two outcomes it has: items in document
 * order, or a failure reason with no items at all. Doubtful details within an item are tolerated,
 * while a text that is not a feed or goes past a limit is refused whole.
 */
#include "updates/engine/FeedDocument.h"

#include <gtest/gtest.h>

namespace ov::feed_document_test {
namespace {

using updates::FeedDocument;
using updates::FeedItem;

// The title, the description and the "extra" attribute are unknown to FeedItem and must not
// disturb the reading.
TEST(FeedDocument, ItemsAreReadInOrderWithTheirArchivesAndSignatures) {
    const auto items = FeedDocument::read(R"(<?xml version="1.0" encoding="utf-8"?>
<feed>
  <title>Orvane</title>
  <item version="2" displayVersion="0.1.1" extra="passed over">
    <description>Fixes</description>
    <enclosure url="https://u.example/orvane-0.1.1.tar.gz" length="1234" edSignature="c2ln"/>
  </item>
  <item version="3" displayVersion="0.2" informationOnly="true"/>
  <item version="4"><enclosure url="https://u.example/4.tar.gz" length="12x"/></item>
</feed>)");
    ASSERT_FALSE(items.failure) << *items.failure;
    ASSERT_EQ(items.items.size(), 3u);
    EXPECT_EQ(items.items[0], (FeedItem{"2", "0.1.1", "https://u.example/orvane-0.1.1.tar.gz", 1234, "c2ln", false}));
    EXPECT_EQ(items.items[1], (FeedItem{"3", "0.2", "", 0, "", true}));
    EXPECT_EQ(items.items[2], (FeedItem{"4", "", "https://u.example/4.tar.gz", 0, "", false}))
        << "an unreadable length reads as none, a missing signature as empty";
}

TEST(FeedDocument, WhatIsNotAFeedIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        std::string reason;
    };
    std::string deep = "<feed>";
    // Twenty elements pass the limit of 16 and are never closed. The depth has to be noticed while
    // reading, since otherwise the unclosed end would be reported as not being XML.
    for (int i = 0; i < 20; ++i) {
        deep += "<a>";
    }
    std::string many = "<feed>";
    // The "<=" makes one item more than allowed, 1001 for a limit of 1000.
    for (std::size_t i = 0; i <= FeedDocument::maxItems; ++i) {
        many += "<item version=\"1\"/>";
    }
    many += "</feed>";
    for (const auto& [text, reason] : std::vector<Case>{
             {"{\"items\": []}", "the feed is not XML"},
             {"<feed><item version=\"2\">", "the feed is not XML"},
             {"", "the feed is not XML"},
             {"<rss><channel/></rss>", "the feed's root element is <rss>, not <feed>"},
             {deep, "the feed nests deeper than 16 elements"},
             {many, "the feed holds more than 1000 items"},
             {R"(<!DOCTYPE feed [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><feed>&b;</feed>)",
              "the feed declares entities of its own"},
         }) {
        const auto read = FeedDocument::read(text);
        ASSERT_TRUE(read.failure) << text.substr(0, 40);
        // Items read before the failure are dropped too, so a caller never gets part of a feed.
        EXPECT_TRUE(read.items.empty());
        EXPECT_NE(read.failure->find(reason), std::string::npos) << *read.failure;
    }
}

} // namespace
} // namespace ov::feed_document_test
