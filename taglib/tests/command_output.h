// What an outside tool prints on its standard output.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace tagsmith::testing {

inline std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// The output without its trailing newlines, for a tool that prints one value.
inline std::string outputLine(const std::string& command) {
    std::string out = output(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace tagsmith::testing
