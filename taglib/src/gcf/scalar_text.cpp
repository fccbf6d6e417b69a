/*
 * Prints single values, strings and keys as GCF text and reads such text back. The append
 * functions add to the caller's string and quote where needed, while readScalar decides the type
 * of a piece of text from its form alone. The two sides depend on each other: any string that
 * readScalar would take for null, a boolean, a number or a marker has to be caught by
 * stringNeedsQuotes, so a change to one needs a matching change to the other. Nothing here keeps
 * state.
 */
#include "gcf/scalar_text.h"

#include "structured/escape_letters.h"
#include "unicode/code_points.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tagsmith::gcf {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr char kHex[] = "0123456789abcdef";


// The whole UTF-8 character at the start of text, for messages.
std::string_view firstCharacter(std::string_view text) {
    // The lead byte tells the width, 0xC3 for instance means two bytes; the width is cut to what
    // is left of the text.
    if (text.empty()) return text;
    auto lead = static_cast<unsigned char>(text[0]);
    size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(0, std::min(width, text.size()));
}

}  // namespace

// Exactly the JSON number grammar: -0.5e+3 matches, while 01, 1., .5 and +1 do not. Both the
// quoting rule and readScalar use it, so they agree on what a number is.
bool matchesNumber(std::string_view s) {
    size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    if (i >= n) return false;
    if (s[i] == '0') {
        // Only one digit is taken after a leading zero, so 01 stops early and fails the final
        // length test.
        ++i;
    } else if (s[i] >= '1' && s[i] <= '9') {
        while (i < n && digit(s[i])) ++i;
    } else {
        return false;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (i >= n || !digit(s[i])) return false;
        while (i < n && digit(s[i])) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n || !digit(s[i])) return false;
        while (i < n && digit(s[i])) ++i;
    }
    return i == n;
}

// Finds text that starts like a number although the grammar may reject it, such as +1, -.5 or 007.
// Only the start is examined, so -5 apples counts as well.
bool looksNumeric(std::string_view s) {
    if (s.size() >= 2 && (s[0] == '+' || s[0] == '-')) {
        if (digit(s[1])) return true;
        if (s[1] == '.' && s.size() >= 3 && digit(s[2])) return true;
    }
    if (s.size() >= 2 && s[0] == '.' && digit(s[1])) return true;
    if (s.size() >= 2 && s[0] == '0' && digit(s[1])) return true;
    return false;
}

// Looks for a bracket pair followed by a colon, with optional whitespace between, the form of an
// array count. a[2] : b has it, a[2]b: does not.
bool containsCountColon(std::string_view s) {
    size_t open = s.find('[');
    while (open != std::string_view::npos) {
        // [^\]]* cannot pass a "]", so only the first "]" after "[" can close it.
        size_t close = s.find(']', open + 1);
        // Without a ] after this [ there is none after a later one either.
        if (close == std::string_view::npos) return false;
        size_t i = close + 1;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\f' || s[i] == '\r')) ++i;
        if (i < s.size() && s[i] == ':') return true;
        open = s.find('[', open + 1);
    }
    return false;
}

// ASCII letters, digits and underscores, not starting with a digit. Everything else, accented
// letters included, makes a key quoted.
bool isBareIdentifier(std::string_view s) {
    if (s.empty()) return false;
    auto word = [](char c, bool first) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && digit(c));
    };
    if (!word(s[0], true)) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (!word(s[i], false)) return false;
    }
    return true;
}

bool stringNeedsQuotes(std::string_view s) {
    if (s.empty()) return true;
    const char first = s[0];
    const char last = s.back();
    // These three stand for null, an attachment and a missing cell.
    if (s.size() == 1 && (first == '-' || first == '^' || first == '~')) return true;
    if (s == "true" || s == "false") return true;
    // Rows with attachments start with @, attachments with a dot and headings with #; outer spaces
    // could be lost as padding.
    if (first == ' ' || last == ' ' || first == '#' || first == '.' || first == '@') return true;
    // Has the form of the inline schema that a table's first row writes, such as ^{a,b}.
    if (s.size() >= 3 && first == '^' && s[1] == '{' && last == '}') return true;
    // Readable numbers such as 42 would come back as numbers; lookalikes such as 007 are quoted as
    // well.
    if ((first == '-' || first == '+' || digit(first)) && (matchesNumber(s) || looksNumeric(s))) return true;
    bool bracket = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            // A comma or | would split a list or a row, and a line break would end the line.
            if (b < 0x20 || b == '"' || b == ',' || b == '\\' || b == '|') return true;
            if (b == '[') bracket = true;
            continue;
        }
        // C1 controls and the Unicode spaces a reader could mistake for padding.
        const unsigned char b1 = i + 1 < n ? bytes[i + 1] : 0;
        // Zero past the end matches none of the patterns below, so a cut character is not read
        // beyond the string.
        const unsigned char b2 = i + 2 < n ? bytes[i + 2] : 0;
        switch (b) {
        case 0xC2:
            // U+0080 to U+00A0, the last being the no-break space.
            if (b1 >= 0x80 && b1 <= 0xA0) return true;
            break;
        case 0xE1:
            // U+1680.
            if (b1 == 0x9A && b2 == 0x80) return true;
            break;
        case 0xE2:
            // U+2000 to U+200A, the line and paragraph separators U+2028 and U+2029, and U+202F.
            if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return true;
            // U+205F.
            if (b1 == 0x81 && b2 == 0x9F) return true;
            break;
        case 0xE3:
            // U+3000, the ideographic space.
            if (b1 == 0x80 && b2 == 0x80) return true;
            break;
        case 0xEF:
            // U+FEFF, the byte order mark.
            if (b1 == 0xBB && b2 == 0xBF) return true;
            break;
        default: break;
        }
    }
    // The bracket scan runs only if the loop met a [.
    return bracket && containsCountColon(s);
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    // Start of the run not yet copied; plain bytes are appended in runs, and each escape closes
    // one.
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
        // controls.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

void appendString(std::string& out, std::string_view s) {
    if (stringNeedsQuotes(s)) appendQuoted(out, s);
    else out += s;
}

// Stricter than for values: first name is bare as a value but quoted as a key.
void appendKey(std::string& out, std::string_view name) {
    if (isBareIdentifier(name)) out += name;
    else appendQuoted(out, name);
}

void appendDouble(std::string& out, double x) {
    // Also true for negative zero, which prints as 0.
    if (x == 0) {
        out += '0';
        return;
    }
    char buffer[64];
    const double magnitude = std::fabs(x);
    // Plain decimals from 0.000001 up to, but not including, 2^53; outside that the exponent form
    // is used.
    if (magnitude >= 1e-6 && magnitude < 9007199254740992.0) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
        out.append(buffer, result.ptr);
        return;
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t e = text.find('e');
    out.append(text.substr(0, e + 2));  // mantissa, "e" and the sign
    // to_chars pads the exponent to two digits, so 1e-07 is trimmed to 1e-7.
    std::string_view exponent = text.substr(e + 2);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    out.append(exponent);
}

void appendScalar(std::string& out, const Value& v) {
    switch (v.type()) {
    case Value::value_t::null: out += '-'; break;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer: {
        // The longest 64-bit integer takes 20 characters, sign included.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, v.get<int64_t>());
        out.append(buffer, result.ptr);
        break;
    }
    case Value::value_t::number_unsigned: {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, v.get<uint64_t>());
        out.append(buffer, result.ptr);
        break;
    }
    case Value::value_t::number_float: appendDouble(out, v.get<double>()); break;
    case Value::value_t::string: appendString(out, v.get_ref<const std::string&>()); break;
    // Arrays and objects print nothing; callers test isScalar first.
    default: break;
    }
}

// For values inside a table header, where } closes the column list: a}b is quoted here but stays
// bare in a row.
void appendConstant(std::string& out, const Value& v) {
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        if (stringNeedsQuotes(text) || text.find('}') != std::string::npos) appendQuoted(out, text);
        else out += text;
        return;
    }
    appendScalar(out, v);
}

// Shared by the writer and readScalar, so both report an integer out of range in the same words.
std::string outOfRangeMessage(std::string_view numberText) {
    return "out_of_range: integer " + std::string(numberText) +
           " is outside the canonical int64 domain [-9223372036854775808, 9223372036854775807]; model larger "
           "values as strings (SPEC 2.3.2)";
}

// Expects text to start with the opening quote. On success end is the index just after the closing
// quote, and what follows is left to the caller; on failure end is not set.
Outcome<std::string> readQuoted(std::string_view text, size_t& end) {
    std::string out;
    size_t i = 1;
    // Reads four hex digits at i and moves past them only if all are valid.
    auto hex4 = [&](uint32_t& unit) {
        if (i + 4 > text.size()) return false;
        unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int d = structured::hexValue(c);
            if (d < 0) return false;
            unit = unit * 16 + static_cast<uint32_t>(d);
        }
        i += 4;
        return true;
    };
    while (true) {
        size_t start = i;
        while (i < text.size() && text[i] != '"' && text[i] != '\\' && static_cast<unsigned char>(text[i]) >= 0x20) ++i;
        out.append(text.data() + start, i - start);
        if (i >= text.size()) return fail("unterminated_quote");
        const char c = text[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        if (c != '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            return fail(std::string("invalid_escape: unescaped control U+") + code);
        }
        ++i;
        if (i >= text.size()) return fail("unterminated_quote");
        const char escape = text[i++];
        if (auto letter = structured::shortEscape(escape)) {
            out += *letter;
            continue;
        }
        switch (escape) {
        case 'u': {
            uint32_t unit;
            if (!hex4(unit)) return fail("invalid_escape: incomplete unicode");
            if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("invalid_surrogate: isolated low surrogate");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 >= text.size() || text[i] != '\\' || text[i + 1] != 'u')
                    return fail("invalid_surrogate: isolated high surrogate");
                i += 2;
                uint32_t low;
                if (!hex4(low)) return fail("invalid_escape: incomplete unicode");
                if (low < 0xDC00 || low > 0xDFFF) return fail("invalid_surrogate: expected low surrogate");
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            unicode::appendUtf8(out, unit);
            break;
        }
        default:
            return fail("invalid_escape: unknown \\" + std::string(firstCharacter(text.substr(i - 1))));
        }
    }
}

// The text must be one complete value already cut from its line. Forms are tried from the most
// specific on, and whatever fits none of them is a string.
Outcome<Value> readScalar(std::string_view text, ScalarPlace place) {
    if (text.empty()) return Value(std::string());
    if (text == "-") return Value(nullptr);
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    // Affects only the wording of the two marker errors; a caller that accepts ~ or ^ has to
    // handle them before calling.
    const bool tabular = place == ScalarPlace::TableCell;
    if (text == "~")
        return fail(tabular ? "invalid_missing: ~ outside tabular row cell" : "invalid_missing: ~ in non-tabular context");
    if (text == "^")
        return fail(tabular ? "invalid_attachment_marker: ^ outside tabular row cell"
                            : "invalid_attachment_marker: ^ in non-tabular context");
    if (text[0] == '"') {
        size_t end = 0;
        auto quoted = readQuoted(text, end);
        if (!quoted) return quoted.failure();
        if (end != text.size()) return fail("trailing_characters: after closing quote");
        return Value(std::move(*quoted));
    }
    if ((text[0] == '-' || digit(text[0])) && matchesNumber(text)) {
        const char* begin = text.data();
        const char* end = begin + text.size();
        // The spelling decides the type: 10 is an integer, while 10.0 and 1e1 are doubles.
        if (text.find_first_of(".eE") == std::string_view::npos) {
            int64_t integer = 0;
            auto result = std::from_chars(begin, end, integer);
            // The grammar already matched, so only a value outside int64 can fail here.
            if (result.ec != std::errc() || result.ptr != end) return fail(outOfRangeMessage(text));
            return Value(integer);
        }
        double number = 0;
        auto result = std::from_chars(begin, end, number);
        // from_chars gives the same error for too large and too small and leaves number unset.
        // strtod tells them apart: 1e400 becomes infinity and is refused below, 1e-400 becomes a
        // finite value near zero and is kept. The copy supplies the terminating null that strtod
        // needs.
        if (result.ec == std::errc::result_out_of_range) number = std::strtod(std::string(text).c_str(), nullptr);
        if (!std::isfinite(number))
            return fail("out_of_range: number " + std::string(text) + " is outside the finite double domain");
        return Value(number);
    }
    return Value(std::string(text));
}

}  // namespace tagsmith::gcf
