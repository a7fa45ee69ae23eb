/*
 * Sets up a desktop account's look through the desktop's settings tool: it puts the program's logo
 * up as wallpaper, writes a fixed list of settings and reads everything back. `read` and `write`
 * run one command each and tell a setting the desktop does not have from a real failure, a
 * difference the methods above them rely on. Values travel as the tool's printed text, so
 * `written`, `printed`, `fileURI` and `filePath` have to agree on quoting and escaping.
 * `hideMacOS` drives the whole sequence, wallpaper first, and succeeds only when `isMacOSHidden`
 * confirms the result.
 */
#include "platform/account/DesktopKioskPreferences.h"

#include "core/logging/LogSink.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace ov {
namespace desktop_kiosk {
namespace {

namespace fs = std::filesystem;
using Value = DesktopKioskPreferences::Value;

// None means the file could not be read, which keeps that apart from an empty file, returned as an
// empty string.
std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// The tool ends its output with a newline; left in place, it would make `printed` refuse "true"
// and every number.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string firstLine(const std::string& text) {
    // Without a newline, `find` gives npos and the whole text is taken. Empty output gives an
    // empty string, which `write` replaces with the exit status.
    return trimmed(text.substr(0, text.find('\n')));
}

/// The settings tool says so when the desktop has no such schema or key.
bool saysMissing(const std::string& said) {
    // Callers skip a setting that is missing but treat other errors as failures, so both wordings
    // have to be recognised here.
    return said.find("No such schema") != std::string::npos || said.find("No such key") != std::string::npos;
}

std::string missingSetting(DesktopKey key) {
    const auto path = DesktopKeyPath::of(key);
    return fmt::format("the desktop has no setting {} {}", path.schema, path.key);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Marks a character that is no hex digit; both the string escapes and the percent escapes of
    // URIs test for it.
    return -1;
}

/// Appends a code point as UTF-8; false for a surrogate or a value past U+10FFFF.
bool appendUTF8(std::uint32_t point, std::string& out) {
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return false;
    }
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        // U+00E9, for example, becomes the bytes C3 A9: the upper bits go into the lead byte and
        // the lower six into the one that follows.
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
    return true;
}

/// A string as the settings tool prints one: in single or double quotes, with backslash escapes.
std::optional<std::string> quoted(std::string_view text) {
    // `text` must not be empty; `printed` has checked that and that the first character is a
    // quote.
    const char quote = text.front();
    std::string out;
    for (std::size_t at = 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == quote) {
            // The closing quote has to be the last character, so anything after it refuses the
            // text. The other kind of quote may stand inside unescaped.
            return at + 1 == text.size() ? std::optional<std::string>(std::move(out)) : std::nullopt;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Steps onto the escaped character; a backslash at the very end has none.
        if (++at == text.size()) {
            return std::nullopt;
        }
        switch (const char escaped = text[at]) {
        case '\\':
        case '\'':
        case '"': out.push_back(escaped); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        case 'u':
        case 'U': {
            const std::size_t digits = escaped == 'u' ? 4 : 8;
            // `at` stands on the u or U, so size - at - 1 characters are left for the digits.
            if (text.size() - at - 1 < digits) {
                return std::nullopt;
            }
            std::uint32_t point = 0;
            for (std::size_t i = 1; i <= digits; ++i) {
                const int digit = hexDigit(text[at + i]);
                if (digit < 0) {
                    return std::nullopt;
                }
                // Eight hex digits fill 32 bits exactly, so this cannot overflow; values that are
                // no code point are refused by `appendUTF8`.
                point = point * 16 + static_cast<std::uint32_t>(digit);
            }
            if (!appendUTF8(point, out)) {
                return std::nullopt;
            }
            // Leaves `at` on the last digit; the loop's own increment moves past it.
            at += digits;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt; // no closing quote
}

} // namespace
} // namespace desktop_kiosk

namespace fs = std::filesystem;

std::string DesktopKioskPreferences::Value::written() const {
    // The cases follow the order of the variant's alternatives (flag, number, text), so reordering
    // those means changing this switch too.
    switch (content.index()) {
    case 0: return std::get<0>(content) ? "true" : "false";
    case 1: return std::to_string(std::get<1>(content));
    default: return quotedText(std::get<2>(content));
    }
}

// Reads a whole printed value or nothing. Flags, numbers and strings are understood; lists and
// other types give none, which callers see as a value that does not match.
std::optional<DesktopKioskPreferences::Value> DesktopKioskPreferences::Value::printed(std::string_view text) {
    if (text == "true" || text == "false") {
        return flag(text == "true");
    }
    // A number of a type other than the plain 32-bit one is printed with its type's name first.
    bool typed = false;
    for (const std::string_view type : {"byte ", "int16 ", "uint16 ", "int32 ", "uint32 ", "int64 ", "uint64 "}) {
        if (text.starts_with(type)) {
            // "uint32 300" goes on as "300" and compares equal to a plain 300, so a setting
            // written without a type name still matches when it is read back.
            text.remove_prefix(type.size());
            typed = true;
            break;
        }
    }
    if (!text.empty() && (text.front() == '-' || std::isdigit(static_cast<unsigned char>(text.front())) != 0)) {
        std::int64_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The number must use up the text: "1.5" stops at the point and is refused instead of
        // being read as 1.
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return number(n);
    }
    // A type name goes only with a number, so a typed value in quotes is refused.
    if (!typed && !text.empty() && (text.front() == '\'' || text.front() == '"')) {
        if (auto unquoted = desktop_kiosk::quoted(text)) {
            return Value::text(std::move(*unquoted));
        }
    }
    return std::nullopt;
}

// `logo` may be none, in which case `wallpaperFile` reports a failure, and `screens` may be an
// empty function, which counts as having no screens.
DesktopKioskPreferences::DesktopKioskPreferences(SystemCommandRunning& runner, fs::path folder,
                                                 std::optional<fs::path> logo,
                                                 std::function<std::vector<std::string>()> screens, LogSink& log)
    : runner_(runner), folder_(std::move(folder)), logo_(std::move(logo)), screens_(std::move(screens)), log_(log) {}

// The one list that `hideMacOS` writes and `isMacOSHidden` checks, so a setting added here is both
// applied and verified.
std::vector<DesktopKioskPreferences::Setting> DesktopKioskPreferences::settings() {
    return {
        {DesktopKey::colorScheme, Value::text("prefer-dark")},
        {DesktopKey::hotCorners, Value::flag(false)},
        {DesktopKey::autoSaveSession, Value::flag(false)},
        {DesktopKey::idleDelay, Value::number(0)},
        {DesktopKey::screensaverActivation, Value::flag(false)},
    };
}

// Makes the form that `quoted` reads back: it's becomes 'it\'s'. Only the quote and the backslash
// are escaped; other characters pass through unchanged.
std::string DesktopKioskPreferences::quotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string DesktopKioskPreferences::fileURI(const fs::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, give a digit index from 8
    // to 15 and not a negative one. A space (0x20) becomes %20.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(digits[c >> 4]);
            uri.push_back(digits[c & 15]);
        }
    }
    return uri;
}

std::optional<fs::path> DesktopKioskPreferences::filePath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(scheme.size());
    if (uri.starts_with("localhost/")) {
        // Removes only the host name; the slash after it begins the path.
        uri.remove_prefix(std::string_view("localhost").size());
    }
    if (!uri.starts_with('/')) {
        return std::nullopt; // a file of another host
    }
    std::string decoded;
    for (std::size_t at = 0; at < uri.size(); ++at) {
        if (uri[at] != '%') {
            decoded.push_back(uri[at]);
            continue;
        }
        // Both digits must lie inside the text; -1 for the first carries over to the second, so
        // the one test below covers both.
        const int high = at + 2 < uri.size() ? desktop_kiosk::hexDigit(uri[at + 1]) : -1;
        const int low = high >= 0 ? desktop_kiosk::hexDigit(uri[at + 2]) : -1;
        // %00 is refused as well, since a path cannot contain a zero byte.
        if (low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    // Normalised because callers compare the result with a normalised path, and /a/./b would
    // otherwise differ from /a/b.
    return fs::path(decoded).lexically_normal();
}

// There are three outcomes: a value, a setting reported missing, or neither, when the command
// failed in another way or printed something `printed` does not understand.
asio::awaitable<DesktopKioskPreferences::Reading> DesktopKioskPreferences::read(DesktopKey key) {
    Reading reading;
    try {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = runner_.run(SystemCommand{SystemCommand::DesktopSettingRead{key}});
        const auto output = co_await std::move(running);
        if (output.status != 0) {
            reading.missing = desktop_kiosk::saysMissing(SystemCommandOutput::decoded(output.standardError));
        } else {
            reading.value = Value::printed(desktop_kiosk::trimmed(SystemCommandOutput::decoded(output.standardOutput)));
        }
    } catch (const SystemCommandError&) {
    }
    // A command that could not run arrives here without a value and not marked missing, so
    // comparisons with a wanted value fail.
    co_return reading;
}

// No `failure` means the tool accepted the value. A missing setting fills in `failure` too, so a
// caller that tolerates missing settings has to look at `missing` first.
asio::awaitable<DesktopKioskPreferences::Writing> DesktopKioskPreferences::write(DesktopKey key, const Value& value) {
    Writing writing;
    try {
        auto running = runner_.run(SystemCommand{SystemCommand::DesktopSettingWrite{key, value.written()}});
        const auto output = co_await std::move(running);
        if (output.status != 0) {
            const auto said = SystemCommandOutput::decoded(output.standardError);
            writing.missing = desktop_kiosk::saysMissing(said);
            writing.failure = writing.missing ? desktop_kiosk::missingSetting(key) : desktop_kiosk::firstLine(said);
            if (writing.failure->empty()) {
                // The tool may fail without a word; the status then stands in, so that log lines
                // have a reason to show.
                writing.failure = fmt::format("gsettings ended with status {}", output.status);
            }
        }
    } catch (const SystemCommandError& error) {
        writing.failure = fmt::format("gsettings could not run ({})", toToken(error.which()));
    }
    co_return writing;
}

// Puts the logo's bytes at the wallpaper's path and returns that path, or the reason it could not.
// A copy that already matches byte for byte is left untouched.
std::expected<fs::path, std::string> DesktopKioskPreferences::wallpaperFile() const {
    if (!logo_) {
        return std::unexpected(std::string("this copy of the program has no logo to show"));
    }
    const auto bytes = desktop_kiosk::contents(*logo_);
    if (!bytes) {
        return std::unexpected(fmt::format("{} cannot be read", logo_->string()));
    }
    const auto target = wallpaperTarget();
    std::error_code error;
    // The copy is compared only when it has the logo's size, so a large file there is never read.
    if (const auto size = fs::file_size(target, error); !error && size == bytes->size()) {
        if (desktop_kiosk::contents(target) == bytes) {
            return target;
        }
    }
    // An error left by the size check, such as no copy being there yet, is no obstacle; this call
    // sets `error` anew.
    fs::create_directories(folder_, error);
    if (error) {
        return std::unexpected(fmt::format("{} cannot be made: {}", folder_.string(), error.message()));
    }
    // The picture is written under another name and then renamed, so a failed write never leaves
    // half a picture at the target path.
    const auto partial = folder_ / ".Wallpaper.png.partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << *bytes;
        // Small writes may sit in the stream's buffer, so a full disk can show up only at this
        // flush. It has to be checked before the rename.
        if (!out.flush()) {
            out.close();
            fs::remove(partial, error);
            return std::unexpected(fmt::format("{} cannot be written", partial.string()));
        }
    }
    fs::rename(partial, target, error);
    if (error) {
        // Taken before the clean-up, because `remove` overwrites `error` and the real reason would
        // be lost.
        const auto why = error.message();
        fs::remove(partial, error);
        return std::unexpected(fmt::format("{} cannot be put in place: {}", target.string(), why));
    }
    return target;
}

// Tells whether the desktop already shows `file`, centred, in both styles. `file` is a reference
// held across suspensions, so the caller must keep it alive until this has finished.
asio::awaitable<bool> DesktopKioskPreferences::shows(const fs::path& file) {
    const auto wanted = file.lexically_normal();
    const auto names = [&wanted](const Reading& reading) {
        // A reading without a value, or with a flag or number, names no file and so does not
        // match.
        const auto* uri = reading.value ? std::get_if<std::string>(&reading.value->content) : nullptr;
        return uri != nullptr && filePath(*uri) == wanted;
    };
    const auto light = co_await read(DesktopKey::backgroundPicture);
    if (!names(light)) {
        co_return false;
    }
    // Desktops older than the dark style's own picture have only the one.
    const auto dark = co_await read(DesktopKey::backgroundPictureDark);
    // Only a setting reported missing is passed over; a reading that failed otherwise counts as
    // not showing the file, and the wallpaper is written again.
    if (!dark.missing && !names(dark)) {
        co_return false;
    }
    const auto options = co_await read(DesktopKey::backgroundOptions);
    co_return options.value == Value::text("centered");
}

// Sets the wallpaper for the desktop as a whole, since these settings know no single screens. The
// result is therefore the same for all of them: all changed, all refused, or nothing done because
// there are no screens or the picture is already up.
asio::awaitable<DesktopKioskPreferences::WallpaperChange> DesktopKioskPreferences::setEverywhere(const fs::path& file) {
    const auto names = screens_ ? screens_() : std::vector<std::string>{};
    WallpaperChange change;
    change.screens = static_cast<int>(names.size());
    if (names.empty()) {
        co_return change;
    }
    if (co_await shows(file)) {
        co_return change;
    }
    const auto uri = Value::text(fileURI(file.lexically_normal()));
    const std::array<std::pair<DesktopKey, Value>, 4> writes{{
        {DesktopKey::backgroundPicture, uri},
        {DesktopKey::backgroundPictureDark, uri},
        {DesktopKey::backgroundOptions, Value::text("centered")},
        {DesktopKey::backgroundColor, Value::text("#000000")},
    }};
    std::optional<std::string> failure;
    for (const auto& [key, value] : writes) {
        const auto writing = co_await write(key, value);
        // A desktop without a picture for the dark style is fine; any other failure counts, a
        // missing setting among them.
        if (writing.failure && !(writing.missing && key == DesktopKey::backgroundPictureDark)) {
            failure = writing.failure;
            // The remaining writes are dropped, but those already made stay in effect.
            break;
        }
    }
    if (failure) {
        for (const auto& name : names) {
            // One failure is reported once per screen: with two screens there are two refusals and
            // `changed` is not set.
            change.refusals.push_back(name + ": " + *failure);
        }
    } else {
        change.changed = change.screens;
    }
    co_return change;
}

// Gives one entry per screen, all alike, because the desktop has one picture for them. An entry is
// none when no picture is shown or the settings could not be read.
asio::awaitable<std::vector<std::optional<fs::path>>> DesktopKioskPreferences::currentEverywhere() {
    const auto names = screens_ ? screens_() : std::vector<std::string>{};
    if (names.empty()) {
        co_return std::vector<std::optional<fs::path>>{};
    }
    const auto scheme = co_await read(DesktopKey::colorScheme);
    // The colour scheme decides which of the two pictures is on show; a scheme that could not be
    // read counts as light.
    const bool dark = scheme.value == Value::text("prefer-dark");
    Reading picture;
    if (dark) {
        picture = co_await read(DesktopKey::backgroundPictureDark);
    }
    // Also taken in the dark style when the desktop has no picture of its own for it.
    if (!dark || picture.missing) {
        picture = co_await read(DesktopKey::backgroundPicture);
    }
    const auto options = co_await read(DesktopKey::backgroundOptions);
    std::optional<fs::path> shown;
    const auto* uri = picture.value ? std::get_if<std::string>(&picture.value->content) : nullptr;
    // With the option "none" the desktop draws no picture, whatever the URI still says.
    if (uri != nullptr && !uri->empty() && options.value && options.value != Value::text("none")) {
        // A URI of another kind stands as its text, which names no file.
        shown = filePath(*uri).value_or(fs::path(*uri));
    }
    co_return std::vector<std::optional<fs::path>>(names.size(), shown);
}

// Brings the image file up to date before pointing the desktop at it, and throws if either step
// fails. Finding the wallpaper already in place is a success.
asio::awaitable<void> DesktopKioskPreferences::showWallpaper() {
    const auto file = wallpaperFile();
    if (!file) {
        log_.warning(LogCategory::app,
                     "The Display account's wallpaper was not set: its image could not be written: " + file.error());
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
    const auto change = co_await setEverywhere(*file);
    if (!change.refusals.empty()) {
        log_.warning(LogCategory::app,
                     fmt::format("The Display account's wallpaper was not set on {} of {} screens: {}",
                                 change.refusals.size(), change.screens, fmt::join(change.refusals, "; ")));
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
    if (change.changed > 0) {
        log_.info(LogCategory::app, fmt::format("The Display account's wallpaper was set on {} of {} screens",
                                                change.changed, change.screens));
    } else {
        log_.info(
            LogCategory::app,
            fmt::format("The Display account's wallpaper was skipped: all {} screens show it already", change.screens));
    }
}

asio::awaitable<void> DesktopKioskPreferences::hideMacOS() {
    // If this throws, none of the settings below is written.
    co_await showWallpaper();
    // gsettings saves each value as it writes it: a write that fails is a schema not saved. Every
    // setting is written all the same.
    std::vector<std::string> unsaved;
    for (const auto& setting : settings()) {
        const auto writing = co_await write(setting.key, setting.value);
        // Tested before `failure`, which a missing setting fills in as well; otherwise a desktop
        // lacking one of these settings could never be set up.
        if (writing.missing) {
            log_.info(LogCategory::app, desktop_kiosk::missingSetting(setting.key) + ", so it stays as it is");
            continue;
        }
        const std::string domain(setting.domain());
        // Settings may share a domain, so each domain is named once in the warning.
        if (writing.failure && std::find(unsaved.begin(), unsaved.end(), domain) == unsaved.end()) {
            unsaved.push_back(domain);
        }
    }
    if (!unsaved.empty()) {
        log_.warning(LogCategory::app, fmt::format("GNOME did not save the Display account's preferences of {}",
                                                   fmt::join(unsaved, ", ")));
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
    // A write that reported success may still not have taken effect, so the outcome is judged by
    // reading everything again.
    const auto hidden = co_await isMacOSHidden();
    // Only a definite true passes; false and none both go on to the warning and the throw.
    if (hidden == true) {
        log_.info(LogCategory::app, "GNOME is hidden for this account from the next login");
        co_return;
    }
    log_.warning(LogCategory::app, "The Display account's preferences did not read back as written");
    throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
}

// True when the wallpaper and the settings the desktop has are all as wanted, false when one
// differs, none when the wallpaper cannot be told, for instance without screens.
asio::awaitable<std::optional<bool>> DesktopKioskPreferences::isMacOSHidden() {
    const auto current = co_await currentEverywhere();
    if (current.empty() || std::any_of(current.begin(), current.end(), [](const auto& shown) { return !shown; })) {
        co_return std::nullopt;
    }
    const auto wanted = wallpaperTarget().lexically_normal();
    const bool inPlace =
        std::all_of(current.begin(), current.end(), [&wanted](const auto& shown) { return *shown == wanted; });
    for (const auto& setting : settings()) {
        const auto reading = co_await read(setting.key);
        if (reading.missing) {
            continue; // a setting this desktop does not have stays as it is
        }
        // A reading that failed has no value and so differs from the wanted one: it gives false,
        // not none.
        if (reading.value != setting.value) {
            co_return false;
        }
    }
    // Reached once the settings match, which leaves the wallpaper to decide.
    co_return inPlace;
}

} // namespace ov
