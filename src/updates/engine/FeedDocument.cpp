/*
 * Turns the text of an update feed into items in one pass of expat, whose handlers share a Parse
 * on the stack of read. onStart counts the depth down the tree and records items and their
 * enclosures, while onEnd counts back up. A handler that refuses something leaves a sentence
 * through Parse::fail, which also stops the parser. read then returns either the items or one
 * reason, never both.
 */
#include "updates/engine/FeedDocument.h"

#include <charconv>
#include <cstring>
#include <expat.h>
#include <fmt/format.h>
#include <memory>

namespace ov::updates {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

struct Parse {
    std::vector<FeedItem> items;
    int depth = 0;
    bool inItem = false;
    bool sawRoot = false;
    std::string failure;
    XML_Parser parser = nullptr;

    // Keeps the first reason, because expat may still call a handler after the stop, such as the
    // end of the same empty element. XML_FALSE makes the stop final, so the parser cannot be
    // resumed.
    void fail(std::string why) {
        if (failure.empty()) {
            failure = std::move(why);
        }
        XML_StopParser(parser, XML_FALSE);
    }
};

// expat passes names and values by turns in one array ended by a null, hence the step of two. The
// value belongs to expat and lasts only as long as the handler, so callers copy it.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

void onStart(void* context, const XML_Char* name, const XML_Char** attributes) {
    auto& reading = *static_cast<Parse*>(context);
    ++reading.depth;
    if (reading.depth > 16) {
        reading.fail("the feed nests deeper than 16 elements");
        return;
    }
    if (reading.depth == 1) {
        if (std::strcmp(name, "feed") != 0) {
            reading.fail(fmt::format("the feed's root element is <{}>, not <feed>", name));
            return;
        }
        reading.sawRoot = true;
        return;
    }
    if (reading.depth == 2 && std::strcmp(name, "item") == 0) {
        // Tested before the push: the 1000th item is still taken and the 1001st ends the reading.
        if (reading.items.size() == FeedDocument::maxItems) {
            reading.fail(fmt::format("the feed holds more than {} items", FeedDocument::maxItems));
            return;
        }
        FeedItem item;
        const char* version = attribute(attributes, "version");
        const char* display = attribute(attributes, "displayVersion");
        const char* informationOnly = attribute(attributes, "informationOnly");
        item.version = version ? version : "";
        item.displayVersion = display ? display : "";
        item.isInformationOnly = informationOnly && std::strcmp(informationOnly, "true") == 0;
        reading.items.push_back(std::move(item));
        reading.inItem = true;
        return;
    }
    // inItem keeps out an enclosure that sits under some other child of the root. A second
    // enclosure in the same item overwrites the url and signature of the first.
    if (reading.depth == 3 && reading.inItem && std::strcmp(name, "enclosure") == 0) {
        auto& item = reading.items.back();
        const char* url = attribute(attributes, "url");
        const char* length = attribute(attributes, "length");
        const char* signature = attribute(attributes, "edSignature");
        item.url = url ? url : "";
        item.signature = signature ? signature : "";
        if (length) {
            const auto* end = length + std::strlen(length);
            std::uint64_t value = 0;
            // The whole attribute has to be a number that fits 64 bits: "183512" gives 183512,
            // while "12kB" stops the conversion early and gives 0, which the engine takes as no
            // length announced.
            const auto parsed = std::from_chars(length, end, value);
            item.length = parsed.ec == std::errc{} && parsed.ptr == end ? value : 0;
        }
    }
}

void onEnd(void* context, const XML_Char*) {
    auto& reading = *static_cast<Parse*>(context);
    if (reading.depth == 2) {
        reading.inItem = false;
    }
    --reading.depth;
}

} // namespace

FeedDocument::Reading FeedDocument::read(std::string_view text) {
    auto refused = [](std::string why) { return Reading{{}, std::move(why)}; };
    if (text.size() > (std::size_t{1} << 24)) {
        return refused(("the feed is larger than 16 MiB"));
    }
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        return refused(("the feed reader could not be made"));
    }
    Parse reading;
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    // Entities are not expanded beyond the predefined ones: a document type with its own entities
    // ends the reading.
    XML_SetEntityDeclHandler(parser.get(), [](void* context, const XML_Char*, int, const XML_Char*, int,
                                              const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Parse*>(context)->fail("the feed declares entities of its own");
    });
    // The 16 MiB bound above keeps the size within an int. XML_TRUE marks the text as complete, so
    // a feed cut short is an error.
    const auto status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Comes before the status, since a stopped parser also returns an error, whose wording would
    // hide the real reason.
    if (!reading.failure.empty()) {
        return refused(std::move(reading.failure));
    }
    if (status != XML_STATUS_OK) {
        return refused(fmt::format("the feed is not XML ({} at line {})",
                                   XML_ErrorString(XML_GetErrorCode(parser.get())),
                                   XML_GetCurrentLineNumber(parser.get())));
    }
    if (!reading.sawRoot) {
        return refused(("the feed is empty"));
    }
    return Reading{std::move(reading.items), std::nullopt};
}

} // namespace ov::updates
