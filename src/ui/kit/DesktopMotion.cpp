/*
 * Answers whether to leave out animation from one key in the GTK settings files, unless a test has
 * fixed the answer. reducesMotion serves a cached answer, and once that is a second old
 * readDesktopMotion tries the files in order and enablesAnimations parses their text. Cache, timer
 * and override are plain globals without a lock, so calls belong on one thread.
 */
#include "ui/kit/DesktopMotion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <sstream>

namespace ov::ui {

namespace {

std::optional<bool> motionOverride;
QElapsedTimer motionReadAt;
bool motionAnswer = false;

std::string trimmedSetting(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<bool> readAnimationSwitch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A settings file is a few lines; anything beyond 64 KiB is not one.
    return DesktopMotion::enablesAnimations(file.read(64 * 1024).toStdString());
}

bool readDesktopMotion() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A file that opens but lacks the key yields nothing, just like a missing one, so the next
    // folder is tried. The key says animations are on, hence the negation.
    for (const char* folder : {"gtk-4.0", "gtk-3.0"}) {
        if (const auto enables = readAnimationSwitch(config + "/" + folder + "/settings.ini")) {
            return !*enables;
        }
    }
    return false;
}

} // namespace

std::optional<bool> DesktopMotion::enablesAnimations(const std::string& settingsText) {
    std::istringstream lines(settingsText);
    std::string line;
    bool inSettings = false;
    std::optional<bool> found;
    while (std::getline(lines, line)) {
        const std::string text = trimmedSetting(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') {
            continue;
        }
        if (text.front() == '[') {
            inSettings = text == "[Settings]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inSettings || equals == std::string::npos || trimmedSetting(text.substr(0, equals)) != "gtk-enable-animations") {
            continue;
        }
        // The last recognised value wins and an unknown one changes nothing: "true", then "0",
        // then "maybe" gives false.
        const std::string value = trimmedSetting(text.substr(equals + 1));
        if (value == "false" || value == "0") {
            found = false;
        } else if (value == "true" || value == "1") {
            found = true;
        }
    }
    return found;
}

bool DesktopMotion::reducesMotion() {
    if (motionOverride) {
        return *motionOverride;
    }
    // The timer is invalid until its first start, which makes the first call read the files.
    if (!motionReadAt.isValid() || motionReadAt.elapsed() >= 1000) {
        motionAnswer = readDesktopMotion();
        motionReadAt.start();
    }
    return motionAnswer;
}

// Leaves the cache alone, so after the override is cleared an answer read less than a second ago
// is still served.
void DesktopMotion::overrideForTesting(std::optional<bool> reduces) { motionOverride = reduces; }

} // namespace ov::ui
