// The diagnostics export copies log lines and settings into an archive the user may send anyone;
// every e-mail address in them is masked and secret settings left out. Any text must be masked in
// one pass, in time linear in its length (libFuzzer's time-out watches that), without crashing:
// text without "@" comes out unchanged, every "@" stays, and each masked address grows by at most
// the ellipsis (3 bytes).
//
// The platform library is not linked into fuzz targets (clang 14 cannot compile its std::expected
// with libstdc++ 12); the redaction rules are plain C++ with ICU and are compiled in here.
#include "platform/diagnostics/DiagnosticsRedaction.cpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ov::DiagnosticsRedaction;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string masked = DiagnosticsRedaction::maskingEmails(text);
    const auto ats = std::count(text.begin(), text.end(), '@');
    if (std::count(masked.begin(), masked.end(), '@') != ats || (ats == 0 && masked != text) ||
        masked.size() > text.size() + 3 * static_cast<std::size_t>(ats)) {
        __builtin_trap();
    }
    (void)DiagnosticsRedaction::isSecretKey(text);
    return 0;
}
