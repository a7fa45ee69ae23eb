/*
 * Turns the program's version, address and update state into the sentences and button titles a
 * window shows. The functions hold no state: each one picks a key and asks `TextCatalog::own()`
 * for the text, or has it fill in a sentence's values. The two functions that take an
 * `UpdateStatus` switch on the same kind, one for the status line and one for its button, so a new
 * kind has to be placed in both. An empty optional tells the caller there is nothing to show.
 */
#include "text/AboutWording.h"

#include "text/AttentionWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace ov {

// Each entry pairs the enumerator used in the code with the catalogue key it stands for. A new
// text needs its entry here before `Key::` can name it, and each entry but the last must end in a
// backslash.
#define OV_ABOUT_WORDING_KEYS(X)                                                                             \
    X(version, "about.version")                                                                              \
    X(website, "about.website")                                                                              \
    X(websiteNotOpened, "about.websiteNotOpened")                                                            \
    X(copyright, "about.copyright")                                                                          \
    X(updateNow, "about.updateNow")                                                                          \
    X(installAndRelaunch, "about.installAndRelaunch")                                                        \
    X(checking, "about.checking")                                                                            \
    X(upToDate, "about.upToDate")                                                                            \
    X(downloading, "about.downloading")                                                                      \
    X(readyToInstall, "about.readyToInstall")                                                                \
    X(installing, "about.installing")                                                                        \
    X(checkFailed, "about.checkFailed")                                                                      \
    X(updatesOff, "about.updatesOff")                                                                        \
    X(acknowledgementsButton, "about.acknowledgementsButton")                                                \
    X(acknowledgements, "about.acknowledgements")                                                            \
    X(acknowledgementsIntro, "about.acknowledgementsIntro")                                                  \
    X(mitLicense, "about.mitLicense")                                                                        \
    X(updaterComponent, "about.updaterComponent")                                                            \
    X(updaterNotice, "about.updaterNotice")                                                                  \
    X(appleAudioDriverSample, "about.appleAudioDriverSample")                                                \
    X(appleAudioDriverSampleNotice, "about.appleAudioDriverSampleNotice")
// The list is passed by name for the macro to apply, so it has to be still defined here and can be
// dropped right after.
OV_TEXT_KEYS(AboutWordingKey, OV_ABOUT_WORDING_KEYS)
#undef OV_ABOUT_WORDING_KEYS

namespace AboutWording {

namespace {
using Key = AboutWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }

// Gives an empty string when the status carries no offered version, so the progress lines below
// can still be formatted.
std::string offeredMarketingVersion(const UpdateStatus& status) {
    return status.offeredVersion() ? ValueFormat::marketingVersion(status.offeredVersion()->marketing) : std::string();
}
} // namespace

std::string appIconLabel() { return catalog().string(std::string_view("app.name")); }
std::string appName() { return appIconLabel(); }
std::string websiteAddress() { return text(Key::website); }

std::string websiteNotOpened(std::string_view address) {
    return catalog().format(Key::websiteNotOpened, std::string(address));
}

std::string websiteAddress(std::string_view address) {
    for (const std::string_view scheme : {"https://", "http://"}) {
        // The length is tested first because `std::equal` reads as many characters of the address
        // as the scheme has, and would run past the end of a shorter one.
        if (address.size() > scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
                // The schemes are written in lower case, so lowering the address's side alone is
                // enough. The cast is needed because `std::tolower` is undefined for negative
                // `char` values.
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            address.remove_prefix(scheme.size());
            // At most one scheme is taken off; without the break the loop would go on to test the
            // shortened address.
            break;
        }
    }
    while (address.ends_with('/')) {
        address.remove_suffix(1);
    }
    // This calls the overload without arguments, which reads the catalogue's address.
    return address.empty() ? websiteAddress() : std::string(address);
}

namespace {
std::string failureLine(UpdateStatus::Failure failure) {
    using Failure = UpdateStatus::Failure;
    // A failed check leaves the switch and shares the general line with any value that isn't
    // listed.
    switch (failure) {
    case Failure::download: return catalog().string(std::string_view("about.downloadFailed"));
    case Failure::refused: return catalog().string(std::string_view("about.updateRefused"));
    case Failure::install: return catalog().string(std::string_view("about.installFailed"));
    case Failure::check: break;
    }
    return text(Key::checkFailed);
}
} // namespace
std::string copyright() { return text(Key::copyright); }
std::string acknowledgementsButtonTitle() { return text(Key::acknowledgementsButton); }
std::string acknowledgementsTitle() { return text(Key::acknowledgements); }
std::string acknowledgementsIntro() { return text(Key::acknowledgementsIntro); }

// The argument order is the order in which the catalogue's sentence receives them: marketing
// version, then build.
std::string version(const AppVersion& version) {
    return catalog().format(Key::version, ValueFormat::marketingVersion(version.marketing),
                            fmt::format("{}", version.build));
}

std::optional<std::string> updateLine(const UpdateStatus& status) {
    using Kind = UpdateStatus::Kind;
    switch (status.kind()) {
    case Kind::available:
        // Without an offered version the line falls back to a text that needs no version to fill
        // in.
        return status.offeredVersion() ? NoticeWording::versionAvailable(*status.offeredVersion())
                                       : catalog().string(std::string_view("notice.versionAvailable"));
    case Kind::downloading: return catalog().format(Key::downloading, offeredMarketingVersion(status));
    case Kind::readyToInstall: return catalog().format(Key::readyToInstall, offeredMarketingVersion(status));
    case Kind::installing: return catalog().format(Key::installing, offeredMarketingVersion(status));
    case Kind::disabled: return text(Key::updatesOff);
    case Kind::notChecked: return std::nullopt;
    case Kind::checking: return text(Key::checking);
    case Kind::upToDate: return text(Key::upToDate);
    case Kind::failed: return failureLine(status.failure());
    }
    return std::nullopt;
}

// Differs from `updateLine` in when it is empty: `disabled` has a line but no button, while
// `notChecked` has a button but no line.
std::optional<std::string> updateActionTitle(const UpdateStatus& status) {
    using Kind = UpdateStatus::Kind;
    switch (status.kind()) {
    // The title stays the same while the download runs, and likewise from ready to installing, so
    // the button doesn't change its words once pressed.
    case Kind::available:
    case Kind::downloading: return text(Key::updateNow);
    case Kind::readyToInstall:
    case Kind::installing: return text(Key::installAndRelaunch);
    case Kind::disabled: return std::nullopt;
    case Kind::notChecked:
    case Kind::checking:
    case Kind::upToDate:
    case Kind::failed: return catalog().string(std::string_view("common.checkForUpdates"));
    }
    return std::nullopt;
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace AboutWording

} // namespace ov
