#pragma once

#include "updates/engine/UpdateEngine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::updates {

/// The update feed: an XML document whose root `feed` holds one `item` per release.
///
///     <feed>
///       <item version="2" displayVersion="0.1.1">
///         <enclosure url="https://…/orvane-0.1.1.tar.gz" length="183512" edSignature="base64"/>
///       </item>
///       <item version="3" displayVersion="0.2" informationOnly="true"/>
///     </feed>
///
/// `version` is the build number (the machine-readable version), `displayVersion` what a person
/// reads; the enclosure is the archive with its Ed25519 signature over the archive's bytes. Other
/// elements and attributes are passed over. Reading is bounded: at most `maxItems` items and a
/// nesting depth of 16.
struct FeedDocument {
    static constexpr std::size_t maxItems = 1000;

    /// The items in document order, or why the text is not a feed (then no items).
    struct Reading {
        std::vector<FeedItem> items;
        std::optional<std::string> failure;
    };
    static Reading read(std::string_view text);
};

} // namespace ov::updates
