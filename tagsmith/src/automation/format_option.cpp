/*
 * Finds the format option in an argument list, checks its word and removes both. The list is
 * changed only after the word has been accepted.
 */
#include "zarn/automation/format_option.h"

#include <algorithm>
#include <iterator>

#include "structured/structured_output.h"

namespace zarn::automation {

tagsmith::Outcome<uint32_t> takeFormatOption(std::vector<std::string>& arguments, uint32_t defaultFormat) {
    using tagsmith::structured::StructuredFormat;
    auto option = std::find(arguments.begin(), arguments.end(), "--format");
    if (option == arguments.end()) return defaultFormat;
    // The option came last and has no value; this check must precede the access to the next
    // element.
    if (std::next(option) == arguments.end()) return tagsmith::fail(kFormatOptionMessage);
    // Exact, case-sensitive words, so a value that is not UTF-8 never matches.
    const std::string& word = *std::next(option);
    StructuredFormat format;
    if (word == "json") {
        format = StructuredFormat::Json;
    } else if (word == "gcf") {
        format = StructuredFormat::Gcf;
    } else if (word == "auto") {
        format = StructuredFormat::Auto;
    } else {
        return tagsmith::fail(kFormatOptionMessage);
    }
    // Erasing comes last because the word is a reference into this same vector.
    arguments.erase(option, option + 2);
    return static_cast<uint32_t>(format);
}

}  // namespace zarn::automation
