/*
 * Refuses lyric text that is too long or holds a NUL; text of exactly the limit passes.
 */
#include "lyrics/text_limit.h"

#include <string>

namespace tagsmith::lyrics {

Status checkTextLimit(std::string_view text, size_t limit) {
    if (text.size() > limit || text.find('\0') != std::string_view::npos)
        return fail("Lyrics text must be at most " + std::to_string(limit) + " UTF-8 bytes with no NUL");
    return Done{};
}

}  // namespace tagsmith::lyrics
