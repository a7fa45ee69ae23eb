/*
 * Serves the texts for file sharing by handing catalogue keys to TextCatalog and returning what it
 * gives back. Fixed texts go through one small helper with a key from the list below, and texts
 * with an argument pass it along to be filled in. The remove and share titles come from names
 * under "common.", which the list leaves out. Nothing is stored here, so the functions may be
 * called in any order.
 */
#include "text/DisplayFilesWording.h"

#include "text/TextCatalog.h"

namespace ov {

// Pairs an enumerator with its catalogue name, so a renamed text changes here and in the string
// tables while the functions below stay as they are.
#define OV_DISPLAY_FILES_WORDING_KEYS(X)                                                                     \
    X(group, "displayFiles.group")                                                                           \
    X(share, "displayFiles.share")                                                                           \
    X(shareCaption, "displayFiles.shareCaption")                                                             \
    X(externalDisks, "displayFiles.externalDisks")                                                           \
    X(allowedComputers, "displayFiles.allowedComputers")                                                     \
    X(noComputers, "displayFiles.noComputers")                                                               \
    X(approvalTitle, "displayFiles.approvalTitle")                                                           \
    X(approvalMessage, "displayFiles.approvalMessage")                                                       \
    X(approvalMessageWithDisks, "displayFiles.approvalMessageWithDisks")                                     \
    X(answerDontShare, "displayFiles.answerDontShare")
OV_TEXT_KEYS(DisplayFilesWordingKey, OV_DISPLAY_FILES_WORDING_KEYS)
#undef OV_DISPLAY_FILES_WORDING_KEYS

namespace DisplayFilesWording {

namespace {
using Key = DisplayFilesWordingKey;
std::string text(Key key) { return TextCatalog::own().string(key); }
} // namespace

std::string groupTitle() { return text(Key::group); }
std::string shareTitle() { return text(Key::share); }
std::string shareCaption() { return text(Key::shareCaption); }
std::string externalDisksTitle() { return text(Key::externalDisks); }
std::string allowedComputersTitle() { return text(Key::allowedComputers); }
std::string noComputers() { return text(Key::noComputers); }
std::string allowedComputerCaption(const std::string& fingerprint) {
    const std::string texts[] = {fingerprint};
    // The name is spelled out because the list above has no entry for it; a rename has to reach
    // this line too.
    return TextCatalog::own().fill(std::string_view("displayFiles.allowedComputerCaption"), texts);
}
std::string removeTitle() { return TextCatalog::own().string(std::string_view("common.remove")); }
std::string approvalTitle(const std::string& computer) { return TextCatalog::own().format(Key::approvalTitle, computer); }
std::string approvalMessage(bool includesExtraPlaces) {
    // Picks one of two whole messages instead of appending a part, which leaves each translation
    // free to word them differently.
    return text(includesExtraPlaces ? Key::approvalMessageWithDisks : Key::approvalMessage);
}
std::string answerShareTitle() { return TextCatalog::own().string(std::string_view("common.share")); }
std::string answerDontShareTitle() { return text(Key::answerDontShare); }

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace DisplayFilesWording

} // namespace ov
