// What the lyric tests share: the refusal message of an adapter call and
// the bytes of a fixture under data/lyrics.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lyrics/lyric_document.h"

namespace zarn::core {

// The message a lyric adapter refuses with, or "" when it accepts.
template <typename Parse>
std::string lyricRefusal(Parse&& parse) {
    try {
        parse();
        return "";
    } catch (const std::invalid_argument& refusal) {
        return refusal.what();
    }
}

inline std::string readLyricFixture(const std::string& name) {
    std::ifstream file(std::string(ZARN_TEST_DATA_DIR) + "/lyrics/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace zarn::core
