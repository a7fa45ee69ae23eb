#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The pure builders of administrator shell batches: one batch per privileged change, run once by
/// `/bin/sh` as the administrator. A batch is a list of lines; its text is the lines joined with a
/// line feed plus one final line feed. Builders never touch the system.
///
/// Every value enters a batch only in single-quote form (wrapped in single quotes, each single
/// quote inside written as '\''), so quotes, "$", backquotes and line breaks in a value stay that
/// value; tools are called only by the absolute paths of `Tool`. Every rendered batch is plain
/// POSIX shell (it passes `shellcheck -s sh` and runs the same under dash and bash --posix).
struct AdministratorScript {
    /// The closed set of tools a batch may call.
    enum class Tool {
        useradd, userdel, usermod, chpasswd, getent, loginctl, systemctl, ip, sysctl, mkdir, mv, cp, rm, rmdir,
        chown, chmod, base64, sleep, date, dd, id, test, stat, pgrep, pkill, cat, groupadd, groupdel, cut, grep, tr,
    };
    static constexpr std::array<std::string_view, 31> toolPaths{
        "/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/usermod", "/usr/sbin/chpasswd", "/usr/bin/getent",
        "/usr/bin/loginctl", "/usr/bin/systemctl", "/usr/bin/ip",      "/usr/sbin/sysctl",   "/bin/mkdir",
        "/bin/mv",           "/bin/cp",           "/bin/rm",           "/bin/rmdir",         "/bin/chown",
        "/bin/chmod",        "/usr/bin/base64",   "/bin/sleep",        "/bin/date",          "/bin/dd",
        "/usr/bin/id",       "/bin/test",         "/usr/bin/stat",     "/usr/bin/pgrep",     "/usr/bin/pkill",
        "/bin/cat",          "/usr/sbin/groupadd", "/usr/sbin/groupdel", "/usr/bin/cut",     "/bin/grep",
        "/usr/bin/tr"};
    static std::string_view path(Tool tool) { return toolPaths[static_cast<std::size_t>(tool)]; }
    /// The tool of exactly that path; none for any other text.
    static std::optional<Tool> tool(std::string_view path);

    /// The one failure of the builders: the text they refused to place into a batch.
    class Failure : public std::exception {
    public:
        explicit Failure(std::string text) : text_(std::move(text)) {}
        const std::string& text() const noexcept { return text_; }
        const char* what() const noexcept override { return "invalid"; }

    private:
        std::string text_;
    };

    /// The single-quote form of a value. Throws `Failure` for a value holding a NUL byte, which no
    /// shell text can carry.
    static std::string quoted(std::string_view value);

    /// The first lines of every batch. `progressFile` is already in single-quote form; with one,
    /// each step also appends its id as one line to that file, but only while it is a regular file
    /// and never through a symbolic link (the append refuses to follow one or to create the file).
    static std::vector<std::string> header(const std::optional<std::string>& progressFile = std::nullopt);
    /// The line that ends a batch that finished every step: "OVDONE" and the seconds since it began.
    static std::string doneLine();
    /// Checks an absolute path (longer than "/", no ".." component, no control or format character,
    /// valid UTF-8) and returns it in single-quote form; throws `Failure` with the path otherwise.
    static std::string checkedPath(std::string_view path);
    /// A line writing the data to the destination (already quoted, or "\"$H\"" followed by a quoted
    /// path in the home folder); absent data throws `Failure` with the destination.
    static std::string write(const std::optional<std::string>& data, std::string_view destination);
    /// The line made best effort: when it fails, its warning is printed and the instead lines run.
    static std::string bestEffort(std::string_view line, std::string_view warning,
                                  const std::vector<std::string>& instead = {});
    static std::vector<std::string> indented(const std::vector<std::string>& lines);
    static std::string joined(const std::vector<std::string>& lines);
};

} // namespace ov
