/*
 * Writes a Value as JSON without whitespace by walking the tree and appending to a single string.
 * Strings and member names go through appendJsonString, integers through to_chars, and what is
 * left goes to the value library's own dump. The choice for invalid UTF-8 is handed down unchanged
 * through the whole walk.
 */
#include "structured/json_writer.h"

#include <charconv>

#include "structured/utf8_check.h"

namespace tagsmith::structured {

// The serializer's own escaping, kept to the byte: short escapes where JSON
// has them, \u00xx in lower-case hex for the other control characters.
void appendJsonString(std::string& out, std::string_view text, InvalidUtf8 invalid) {
    // Text that is not valid UTF-8 goes to the library's serializer: Replace puts U+FFFD in place
    // of bad bytes, the other choice makes dump throw. The loop below can then copy bytes from
    // 0x80 up untouched.
    if (utf8Problem(text)) {
        out += Value(std::string(text)).dump(-1, ' ', false,
                                invalid == InvalidUtf8::Replace ? Value::error_handler_t::replace : Value::error_handler_t::strict);
        return;
    }
    out.push_back('"');
    // run marks the first byte not yet copied. For `a"b` the quote at 1 copies `a`, adds the
    // escape and sets run to 2; the append after the loop copies `b`.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
        }
    }
    out.append(text, run, std::string::npos);
    out.push_back('"');
}

namespace {

template <class Integer>
void appendInteger(std::string& out, Integer n) {
    // The longest results, UINT64_MAX and INT64_MIN, take 20 characters, so to_chars cannot run
    // out of room and its error code is not read.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void append(std::string& out, const Value& value, InvalidUtf8 invalid) {
    switch (value.type()) {
    case Value::value_t::null: out += "null"; break;
    case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    // Unsigned and signed are read by their own type; values above INT64_MAX would come out
    // negative through int64_t.
    case Value::value_t::number_unsigned: appendInteger(out, value.get<uint64_t>()); break;
    case Value::value_t::number_integer: appendInteger(out, value.get<int64_t>()); break;
    case Value::value_t::string: appendJsonString(out, value.get_ref<const std::string&>(), invalid); break;
    case Value::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            // Recursion goes as deep as the value is nested; no limit is applied here.
            append(out, element, invalid);
        }
        out.push_back(']');
        break;
    }
    case Value::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            appendJsonString(out, name, invalid);
            out.push_back(':');
            append(out, member, invalid);
        }
        out.push_back('}');
        break;
    }
    default:  // doubles (shortest round trip, null when not finite) and anything rarer
        out += value.dump(-1, ' ', false,
                          invalid == InvalidUtf8::Replace ? Value::error_handler_t::replace : Value::error_handler_t::strict);
    }
}

}  // namespace

std::string compactJson(const Value& value, InvalidUtf8 invalid) {
    std::string out;
    append(out, value, invalid);
    return out;
}

}  // namespace tagsmith::structured
