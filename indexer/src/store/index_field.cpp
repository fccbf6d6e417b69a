/*
 * Checks, escapes and unescapes one table cell. The writing direction measures a cell with
 * escaped_field_length and builds it with escape_field, which enforces no limit itself;
 * unescape_field reverses the result.
 */
#include "store/index_field.h"

#include <cstring>

#include "store/admission_budget.h"

namespace zarn::indexer {
namespace {

// These four characters must match the cases of escape_field, or the measured length is wrong.
bool escapable(char c) noexcept { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

// Zero means that no escape is known for the character, so callers can use the result as a
// condition.
char unescaped(char c) noexcept {
    switch (c) {
        case '\\': return '\\';
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        default: return 0;
    }
}

}  // namespace

IndexStatus check_field(std::string_view text) {
    if (text.size() > kFieldLimit) return admission_error();
    if (std::memchr(text.data(), '\0', text.size())) return IndexError{"index field contains NUL"};
    return succeeded();
}

IndexResult<uint64_t> escaped_field_length(std::string_view text) {
    IndexStatus checked = check_field(text);
    if (!checked) return std::move(checked).takeError();
    uint64_t length = 0;
    // With the raw size already bounded, the sum is at most 65536; 20000 TABs pass the first check
    // but count as 40000 and are refused.
    for (char c : text) length += escapable(c) ? 2 : 1;
    if (length > kFieldLimit) return admission_error();
    return length;
}

std::string escape_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescape_field(std::string_view text) {
    if (!std::memchr(text.data(), '\\', text.size())) return std::string(text);
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of a pair are consumed together, so an escaped backslash followed by t
        // yields a backslash and a t, not a TAB. A lone backslash at the end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            length += unescaped(text[i + 1]) ? 1 : 2;
            ++i;
        } else {
            ++length;
        }
    }
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = unescaped(text[i + 1]);
            if (c) {
                out += c;
            } else {
                out += text[i];
                out += text[i + 1];
            }
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace zarn::indexer
