#include "platform/commands/AdministratorScript.h"

#include "wire/text/Base64.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace ov {
namespace administrator_script {
namespace {

/// Whether the text is valid UTF-8 without a control (Cc) or format (Cf) character.
bool isPrintableText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            return false;
        }
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
            return false;
        }
    }
    return true;
}

} // namespace
} // namespace administrator_script

std::optional<AdministratorScript::Tool> AdministratorScript::tool(std::string_view path) {
    const auto found = std::ranges::find(toolPaths, path);
    if (found == toolPaths.end()) {
        return std::nullopt;
    }
    return static_cast<Tool>(found - toolPaths.begin());
}

std::string AdministratorScript::quoted(std::string_view value) {
    if (value.find('\0') != std::string_view::npos) {
        throw Failure(std::string(value));
    }
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

std::vector<std::string> AdministratorScript::header(const std::optional<std::string>& progressFile) {
    std::string append;
    if (progressFile) {
        const auto& f = *progressFile;
        append = " if /bin/test -f " + f + " && /bin/test ! -h " + f + "; then echo \"$1\" | /bin/dd of=" + f +
                 " oflag=append,nofollow conv=notrunc,nocreat status=none 2>/dev/null; fi;";
    }
    return {
        // The header's variables are there for every batch, whether or not it uses them, and values
        // stand in single quotes precisely so that nothing in them expands.
        "# shellcheck disable=SC2034,SC2016",
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
        "export PATH",
        "umask 022",
        "set -f",
        "exec 2>&1",
        "T0=$(/bin/date +%s)",
        "STEP=''",
        "step() { STEP=$1; echo \"OVSTEP:$1 $(($(/bin/date +%s) - T0))\";" + append + " }",
        "partly() { PARTLY=1; echo \"OVKEPT:$STEP\"; }",
        "end_partly() { if /bin/test \"$KEPT_ACCOUNT\" = 1; then echo 'OVFAIL:account'; else echo 'OVFAIL:partly'; fi; "
        "exit 0; }",
        "PARTLY=0",
        "KEPT_ACCOUNT=0",
        "G=''",
    };
}

std::string AdministratorScript::doneLine() { return "echo \"OVDONE $(($(/bin/date +%s) - T0))\""; }

std::string AdministratorScript::checkedPath(std::string_view path) {
    bool valid = path.size() > 1 && path.front() == '/' && administrator_script::isPrintableText(path);
    for (std::size_t at = 0; valid && at < path.size();) {
        const auto end = std::min(path.find('/', at), path.size());
        valid = path.substr(at, end - at) != "..";
        at = end + 1;
    }
    if (!valid) {
        throw Failure(std::string(path));
    }
    return quoted(path);
}

std::string AdministratorScript::write(const std::optional<std::string>& data, std::string_view destination) {
    if (!data) {
        throw Failure(std::string(destination));
    }
    if (data->empty()) {
        // Not ": >D": a redirection that fails on a special built-in such as ":" ends the whole
        // shell, so the batch would stop without its failure markers and its rollback. printf is
        // an ordinary built-in: its failure is a status the line can act on.
        return "printf '' >" + std::string(destination);
    }
    const std::vector<std::uint8_t> bytes(data->begin(), data->end());
    return "printf '%s' " + quoted(wire::Base64::encode(bytes)) + " | /usr/bin/base64 -d >" + std::string(destination);
}

std::string AdministratorScript::bestEffort(std::string_view line, std::string_view warning,
                                            const std::vector<std::string>& instead) {
    std::string out = std::string(line) + " || { echo " + quoted("OVWARN:" + std::string(warning));
    for (const auto& item : instead) {
        out += "; " + item;
    }
    out += "; }";
    return out;
}

std::vector<std::string> AdministratorScript::indented(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        out.push_back("    " + line);
    }
    return out;
}

std::string AdministratorScript::joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text.push_back('\n');
    }
    return text;
}

} // namespace ov
