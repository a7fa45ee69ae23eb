/*
 * Normalises workspace names, checks a list of workspaces against the setting rules and converts
 * the workspace types to and from JSON. Reading runs from the outside in: the list reads its
 * workspaces, a workspace its windows, and a window its app, screen, frame and state. The rules on
 * numbers, names and window counts are not applied while reading; isValidSettingValue checks them
 * as a separate step on the finished value.
 */
#include "core/workspace/SavedWorkspaces.h"

#include "core/settings/StoredReaders.h"

#include <memory>
#include <set>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ov {

namespace {

// Whitespace and line breaks as the name rule means them: space separators, tab, the line
// feed to carriage return controls, next line, and the line and paragraph separators.
bool isWhitespaceOrNewline(UChar32 c) {
    // ICU files these under control characters, so the category test below would not catch them.
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto category = u_charType(c);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR ||
           category == U_PARAGRAPH_SEPARATOR;
}

// Offsets count UTF-16 units but move by whole code points, so a surrogate pair is never split.
// For two spaces, "a b" and one space, start stops at 2 and end at 5, which keeps the inner space.
icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isWhitespaceOrNewline(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    // In text that is all whitespace, start has already reached end, so this loop does not run and
    // the result is empty.
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isWhitespaceOrNewline(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

/// The first `count` grapheme clusters of `text`.
icu::UnicodeString firstCharacters(const icu::UnicodeString& text, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the cut the same whatever the user's language is.
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the result is empty, which nameFrom then reports as no name.
    if (U_FAILURE(status) || !characters) {
        return {};
    }
    characters->setText(text);
    int32_t end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = characters->next();
        // The text ran out before count clusters were taken, so it is returned whole: with three
        // clusters, the fourth call ends here.
        if (next == icu::BreakIterator::DONE) {
            return text;
        }
        // Holds the boundary after the last cluster taken, so a letter with its combining marks is
        // kept or dropped as one.
        end = next;
    }
    return icu::UnicodeString(text, 0, end);
}

} // namespace

std::optional<std::string> Workspace::nameFrom(std::string_view text) {
    // Invalid UTF-8 turns into replacement characters here, so such a name never equals its own
    // normalised form and is refused as a setting value.
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The trim comes first so that leading whitespace uses up none of the 40 characters.
    const auto result = firstCharacters(trimmed(unicode), maxNameLength);
    if (result.isEmpty()) {
        return std::nullopt;
    }
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

// Checks in three passes, from numbers to names to window counts, and stops at the first breach.
// An empty list is valid.
bool SavedWorkspaces::isValidSettingValue() const {
    std::set<WorkspaceNumber> numbers;
    for (const auto& workspace : workspaces) {
        // The second member of the result is false when the number is already in the set, which
        // means a duplicate.
        if (!numbers.insert(workspace.number).second) {
            return false;
        }
    }
    for (const auto& workspace : workspaces) {
        const auto normalised = Workspace::nameFrom(workspace.name);
        // A name has to be its own normalised form: " Work" is refused because it normalises to
        // "Work", and an empty name because it gives none.
        if (!normalised || *normalised != workspace.name) {
            return false;
        }
    }
    for (const auto& workspace : workspaces) {
        // Exactly 30 windows still pass.
        if (workspace.windows.size() > Workspace::maxWindows) {
            return false;
        }
    }
    return true;
}

OV_DEFINE_STORED_ENUM(WorkspaceNumber)
OV_DEFINE_STORED_ENUM(SavedWindowState)

void to_json(nlohmann::json& json, const UnitRect& value) {
    json = {{"x", value.x}, {"y", value.y}, {"width", value.width}, {"height", value.height}};
}

void from_json(const nlohmann::json& json, UnitRect& value) {
    value.x = stored::readKey<double>(json, "x");
    value.y = stored::readKey<double>(json, "y");
    value.width = stored::readKey<double>(json, "width");
    value.height = stored::readKey<double>(json, "height");
}

void to_json(nlohmann::json& json, const SavedApp& value) {
    json = {{"bundleIdentifier", value.bundleIdentifier}, {"name", value.name}};
}

void from_json(const nlohmann::json& json, SavedApp& value) {
    value.bundleIdentifier = stored::readKey<std::string>(json, "bundleIdentifier");
    value.name = stored::readKey<std::string>(json, "name");
}

namespace {

// Writes the variant as an object whose one key names the case, with the UUID under "_0" inside
// it. The case names must match those that from_json of SavedScreen accepts.
nlohmann::json identityJson(const SavedScreen::Identity& identity) {
    if (const auto* display = std::get_if<SavedScreen::DisplayIdentity>(&identity)) {
        return {{"display", {{"_0", display->installation.uuidString()}}}};
    }
    return {
        {"screen", {{"_0", std::get<SavedScreen::ScreenIdentity>(identity).uuid.uuidString()}}}};
}

} // namespace

void to_json(nlohmann::json& json, const SavedScreen& value) {
    json = {{"identity", identityJson(value.identity)}, {"name", value.name}};
}

void from_json(const nlohmann::json& json, SavedScreen& value) {
    // Stands outside the try block, so an error raised here is not nested in "identity".
    const auto& identity = stored::requireKey(json, "identity");
    try {
        const auto caseName = stored::onlyCaseKey(identity, {"display", "screen"});
        try {
            // Both cases carry their UUID in the same form, so it is read once and the case name
            // then picks the variant.
            const auto uuid = stored::readUuidPayload(identity[std::string(caseName)]);
            if (caseName == "display") {
                value.identity = SavedScreen::DisplayIdentity{InstallationID(uuid)};
            } else {
                value.identity = SavedScreen::ScreenIdentity{uuid};
            }
        } catch (const StoredFormError& error) {
            // An error in the payload passes both handlers, gaining first the case name and then
            // "identity". An error from onlyCaseKey gains only "identity".
            throw error.nestedIn(std::string(caseName));
        }
    } catch (const StoredFormError& error) {
        throw error.nestedIn("identity");
    }
    value.name = stored::readKey<std::string>(json, "name");
}

void to_json(nlohmann::json& json, const SavedWindow& value) {
    // The app, screen, frame and state convert through their own overloads; the keys have to match
    // those read below.
    json = {
        {"app", value.app},     {"title", value.title}, {"screen", value.screen},
        {"frame", value.frame}, {"state", value.state},
    };
}

void from_json(const nlohmann::json& json, SavedWindow& value) {
    value.app = stored::readKey<SavedApp>(json, "app");
    value.title = stored::readKey<std::string>(json, "title");
    value.screen = stored::readKey<SavedScreen>(json, "screen");
    value.frame = stored::readKey<UnitRect>(json, "frame");
    value.state = stored::readKey<SavedWindowState>(json, "state");
}

void to_json(nlohmann::json& json, const Workspace& value) {
    json = {{"number", value.number}, {"name", value.name}, {"windows", value.windows}};
}

// Members are assigned one after another, so if a later read throws, the value keeps the ones
// already replaced.
void from_json(const nlohmann::json& json, Workspace& value) {
    value.number = stored::readKey<WorkspaceNumber>(json, "number");
    value.name = stored::readKey<std::string>(json, "name");
    value.windows = stored::readListKey<SavedWindow>(json, "windows");
}

void to_json(nlohmann::json& json, const SavedWorkspaces& value) {
    json = {{"schemaVersion", value.schemaVersion}, {"workspaces", value.workspaces}};
}

void from_json(const nlohmann::json& json, SavedWorkspaces& value) {
    // Read first because it decides whether the list is read at all.
    value.schemaVersion = stored::readKey<std::int64_t>(json, "schemaVersion");
    // Cleared before the version test so that a reused value does not keep its old workspaces:
    // version 2 gives schemaVersion 2 and an empty list.
    value.workspaces.clear();
    // A newer build's layout is not read at all: the version is kept and the list is empty.
    if (value.schemaVersion == SavedWorkspaces::currentVersion) {
        value.workspaces = stored::readListKey<Workspace>(json, "workspaces");
    }
}

} // namespace ov
