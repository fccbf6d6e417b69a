// The message a lyric adapter refuses with, or "" when it accepts.
#pragma once

#include <stdexcept>
#include <string>

#include "lyrics/lyric_document.h"

namespace zarn::core {

template <typename Parse>
std::string lyricRefusal(Parse&& parse) {
    try {
        parse();
        return "";
    } catch (const std::invalid_argument& refusal) {
        return refusal.what();
    }
}

}  // namespace zarn::core
