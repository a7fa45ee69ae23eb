// Reads one hex-encoded UTF-8 text a line from standard input and prints, tab-separated, the text
// (hex again), the port field's verdict on it ("automatic", "fixed <n>" or "invalid") and its
// number of user-perceived characters, for the cross-check against independent implementations.
#include "presentation/settings/ListeningPortInput.h"
#include "presentation/settings/SettingsLayout.h"

#include <iostream>
#include <string>

namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace

int main() {
    using namespace ov::presentation;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string text = fromHex(line);
        const ListeningPortInput input(text);
        std::string verdict = "invalid";
        if (input.kind == ListeningPortInput::Kind::automatic) {
            verdict = "automatic";
        } else if (input.kind == ListeningPortInput::Kind::fixed) {
            verdict = "fixed " + std::to_string(input.port->number());
        }
        std::cout << line << '\t' << verdict << '\t' << SettingsLayout::TabHeight::characterCount(text) << '\n';
    }
    return 0;
}
