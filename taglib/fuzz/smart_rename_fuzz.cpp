// Any pattern, replacement and name through the smart rename rules: no
// crash, and every accepted name is safe to create.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filename/name_characters.h"
#include "smart_names/smart_rules.h"
#include "structured/utf8_check.h"
#include "unicode/code_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (tagsmith::structured::utf8Problem(input)) return 0;
    // The input is pattern NUL replacement NUL name; a first byte picks the flags.
    const size_t first = input.find('\0');
    // A missing first NUL is carried over as npos, so the single test below covers both separators
    // being absent. An empty input holds no NUL and stops there too.
    const size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    if (second == std::string_view::npos || input.empty()) return 0;
    // For the input 5a NUL b NUL song, first is 2 and second is 4, giving pattern "a", replacement
    // "b" and name "song.mp3". The flag byte 0x35 has bits 1 and 4 set, so regex and firstOnly are
    // on, matchCase is off and the case is "upper".
    const std::string pattern(input.substr(1, first - 1));
    const std::string replacement(input.substr(first + 1, second - first - 1));
    const std::string name = std::string(input.substr(second + 1)) + ".mp3";
    using tagsmith::structured::Value;
    const Value request = Value::object(
        {{"action", "smart"},
         {"name", name},
         {"rules", Value::object({{"find", pattern},
                                  {"replace", replacement},
                                  {"regex", (input[0] & 1) != 0},
                                  {"matchCase", (input[0] & 2) != 0},
                                  {"firstOnly", (input[0] & 4) != 0},
                                  {"case", (input[0] & 8) ? "title" : "upper"}})}});
    // A refusal is a valid outcome; only an accepted name has to meet the checks below.
    auto result = tagsmith::smart_names::apply_rules(request);
    if (!result) return 0;
    const std::string& renamed = (*result)["filename"].get_ref<const std::string&>();
    // The limit counts UTF-8 bytes, not characters.
    if (renamed.size() > 240) std::abort();
    // The loop has no step of its own: nextCodePoint moves i past the character it reads.
    for (size_t i = 0; i < renamed.size();)
        if (tagsmith::filename::isReplacedCharacter(tagsmith::unicode::nextCodePoint(renamed, i))) std::abort();
    return 0;
}
