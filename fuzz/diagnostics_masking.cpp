// The diagnostics export copies log lines and settings into an archive the user may send anyone;
// every e-mail address in them is masked and secret settings left out. Any text must be masked in
// one pass without crashing, and masking what was masked changes nothing more (no address is left
// for a second pass to find).
//
// The platform library is not linked into fuzz targets (clang 14 cannot compile its std::expected
// with libstdc++ 12); the redaction rules are plain C++ with ICU and are compiled in here.
#include "platform/diagnostics/DiagnosticsRedaction.cpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ov::DiagnosticsRedaction;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string masked = DiagnosticsRedaction::maskingEmails(text);
    if (DiagnosticsRedaction::maskingEmails(masked) != masked) {
        __builtin_trap();
    }
    (void)DiagnosticsRedaction::isSecretKey(text);
    return 0;
}
