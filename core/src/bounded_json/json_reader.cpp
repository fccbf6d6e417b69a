/*
 * A recursive descent over the bytes with one shared position, pos_, that each step moves past
 * what it has accepted. Strings in the document and single string tokens go through the same
 * decoder, decodeJsonStringAt, and differ in the sink that receives the bytes. Steps answer false
 * on failure and leave the details in failure_, which readTopLevelObject hands back. Nested values
 * are validated like top-level ones, but the visitor hears of top-level members alone.
 */
#include "bounded_json/json_reader.h"

#include "boundary/view_check.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

bool isWhiteSpace(char byte) noexcept { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
bool isDigit(char byte) noexcept { return byte >= '0' && byte <= '9'; }

int hexValue(char byte) noexcept {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// Four hex digits at `at`; -1 when they are not there.
long fourHexDigits(const char* data, uint64_t length, uint64_t at) noexcept {
    // Needs at <= length, or the unsigned subtraction would wrap; both callers have already found
    // the backslash and the u just before it.
    if (length - at < 4) return -1;
    long unit = 0;
    for (uint64_t i = 0; i < 4; ++i) {
        int digit = hexValue(data[at + i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Encodes one code point as UTF-8, six bits in each continuation byte. U+20AC takes the three-byte
// branch and gives E2 82 AC. Surrogate halves must not arrive here; the decoder refuses or
// combines them first.
void appendCodePoint(JsonStringSink& sink, uint32_t cp) noexcept {
    char out[4];
    uint64_t count;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        count = 1;
    } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        count = 2;
    } else if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        count = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        count = 4;
    }
    sink.append(out, count);
}

// Lets the reader validate a string with the full decoding rules while keeping none of its bytes.
class DiscardingSink final : public JsonStringSink {
public:
    void append(const char*, uint64_t) noexcept override {}
};

class StringSink final : public JsonStringSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void append(const char* bytes, uint64_t count) noexcept override { out_.append(bytes, count); }

private:
    std::string& out_;
};

}  // namespace

// A success ends at start + 2 or later, because both quotes are consumed, which leaves 0 free to
// mean failure. The sink may already hold part of the string when decoding fails, so its content
// counts only after a nonzero answer.
uint64_t decodeJsonStringAt(const char* data, uint64_t length, uint64_t start, JsonStringSink& sink,
                            AdmissionResult& failure) noexcept {
    auto stop = [&failure](uint64_t at) noexcept {
        failure = refused(ZARN_REASON_INVALID_CONTENT, at);
        return uint64_t{0};
    };
    if (start >= length || data[start] != '"') return stop(start);
    uint64_t pos = start + 1;
    while (pos < length) {
        // Plain bytes go to the sink in runs.
        uint64_t run = pos;
        // The cast keeps bytes from 0x80 up out of the control range where char is signed, so
        // multi-byte UTF-8 passes through unchanged.
        while (pos < length && data[pos] != '"' && data[pos] != '\\' && static_cast<unsigned char>(data[pos]) >= 0x20)
            ++pos;
        if (pos > run) sink.append(data + run, pos - run);
        if (pos >= length) break;
        char byte = data[pos];
        if (byte == '"') return pos + 1;
        if (byte != '\\') return stop(pos);  // a control byte
        if (pos + 1 >= length) return stop(pos + 1);
        char escape = data[pos + 1];
        char simple = 0;
        switch (escape) {
            case '"': simple = '"'; break;
            case '/': simple = '/'; break;
            case '\\': simple = '\\'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            default: return stop(pos + 1);
        }
        // No simple escape decodes to a zero byte, so 0 here means the escape was u and four hex
        // digits must follow.
        if (simple != 0) {
            sink.append(&simple, 1);
            pos += 2;
            continue;
        }
        long unit = fourHexDigits(data, length, pos + 2);
        if (unit < 0) return stop(pos + 2);
        uint32_t cp = static_cast<uint32_t>(unit);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return stop(pos);  // a low half alone
        // A high half must be followed at once by a second escape holding the low half; either one
        // alone is refused.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint64_t next = pos + 6;
            if (next + 1 >= length || data[next] != '\\' || data[next + 1] != 'u') return stop(next);
            long low = fourHexDigits(data, length, next + 2);
            // This also catches the -1 for missing or bad hex digits, since it is below 0xDC00.
            if (low < 0xDC00 || low > 0xDFFF) return stop(next);
            // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            pos = next + 6;
        } else {
            pos += 6;
        }
        appendCodePoint(sink, cp);
    }
    return stop(length);  // no closing quote
}

bool decodeJsonStringToken(std::string_view token, std::string& decoded) {
    decoded.clear();
    if (token.size() < 2 || !isValidUtf8(token)) return false;
    StringSink sink(decoded);
    AdmissionResult failure{};
    uint64_t end = decodeJsonStringAt(token.data(), token.size(), 0, sink, failure);
    // Covers two cases at once: a failed decode answers 0, and bytes after the closing quote leave
    // the end short of the size. Either way the partly filled output is emptied.
    if (end != token.size()) {
        decoded.clear();
        return false;
    }
    return true;
}

bool JsonReader::fail() noexcept {
    // Keeps the first failure, so a caller that also calls fail() on its way out does not replace
    // the more exact position set deeper down.
    if (failure_.reason == ZARN_REASON_ACCEPTED) failure_ = refused(ZARN_REASON_INVALID_CONTENT, pos_);
    return false;
}

bool JsonReader::tooDeep(uint32_t depth) noexcept {
    if (depth <= kJsonDepthLimit) return false;
    failure_ = refused(ZARN_REASON_SIZE_LIMIT, pos_, kJsonDepthLimit, depth);
    return true;
}

void JsonReader::skipWhiteSpace() noexcept {
    while (pos_ < length_ && isWhiteSpace(data_[pos_])) ++pos_;
}

bool JsonReader::value(uint32_t depth) noexcept {
    // Testing the depth before going down bounds the recursion. A container at depth 32 may be
    // empty, but any value inside it would be at depth 33 and is refused, even a plain number.
    if (tooDeep(depth)) return false;
    if (pos_ >= length_) return fail();
    switch (data_[pos_]) {
        case '{': return object(depth, nullptr);
        case '[': return array(depth);
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
    }
}

bool JsonReader::object(uint32_t depth, JsonMemberVisitor* visitor) noexcept {
    ++pos_;  // the opening brace
    skipWhiteSpace();
    if (pos_ < length_ && data_[pos_] == '}') {
        ++pos_;
        return true;
    }
    for (;;) {
        skipWhiteSpace();
        JsonMemberTokens tokens;
        tokens.nameOffset = pos_;
        // When string() fails it has already stored its own reason and position, and fail() then
        // leaves them alone.
        if (pos_ >= length_ || data_[pos_] != '"' || !string()) return fail();
        tokens.nameLength = pos_ - tokens.nameOffset;
        skipWhiteSpace();
        if (pos_ >= length_ || data_[pos_] != ':') return fail();
        ++pos_;
        skipWhiteSpace();
        tokens.valueOffset = pos_;
        if (!value(depth + 1)) return false;
        tokens.valueLength = pos_ - tokens.valueOffset;
        // The member is reported once its value has been validated, but before the rest of the
        // object has been. A visitor must therefore not treat what it got as final until the whole
        // read succeeds.
        if (visitor != nullptr) visitor->member(tokens);
        skipWhiteSpace();
        if (pos_ >= length_) return fail();
        if (data_[pos_] == '}') {
            ++pos_;
            return true;
        }
        if (data_[pos_] != ',') return fail();
        // After a comma the loop demands another name, so {"a":1,} is refused at the closing
        // brace.
        ++pos_;
    }
}

bool JsonReader::array(uint32_t depth) noexcept {
    ++pos_;  // the opening bracket
    skipWhiteSpace();
    if (pos_ < length_ && data_[pos_] == ']') {
        ++pos_;
        return true;
    }
    // As in objects, a comma must be followed by a value: [1,] fails when value() meets the
    // bracket.
    for (;;) {
        skipWhiteSpace();
        if (!value(depth + 1)) return false;
        skipWhiteSpace();
        if (pos_ >= length_) return fail();
        if (data_[pos_] == ']') {
            ++pos_;
            return true;
        }
        if (data_[pos_] != ',') return fail();
        ++pos_;
    }
}

bool JsonReader::string() noexcept {
    DiscardingSink sink;
    AdmissionResult failure{};
    uint64_t end = decodeJsonStringAt(data_, length_, pos_, sink, failure);
    if (end == 0) {
        failure_ = failure;
        return false;
    }
    pos_ = end;
    return true;
}

// Also receives any byte that starts no other kind of value, and refuses it at the first digit
// test. A point or exponent needs at least one digit after it, so 1. and 1e+ fail while -1.5e+3
// passes.
bool JsonReader::number() noexcept {
    if (pos_ < length_ && data_[pos_] == '-') ++pos_;
    if (pos_ >= length_ || !isDigit(data_[pos_])) return fail();
    if (data_[pos_] == '0') {
        ++pos_;
    } else {
        while (pos_ < length_ && isDigit(data_[pos_])) ++pos_;
    }
    if (pos_ < length_ && data_[pos_] == '.') {
        ++pos_;
        if (pos_ >= length_ || !isDigit(data_[pos_])) return fail();
        while (pos_ < length_ && isDigit(data_[pos_])) ++pos_;
    }
    if (pos_ < length_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < length_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
        if (pos_ >= length_ || !isDigit(data_[pos_])) return fail();
        while (pos_ < length_ && isDigit(data_[pos_])) ++pos_;
    }
    // A digit right after a lone zero (01) ends the number; the caller then
    // finds no separator there and refuses.
    return true;
}

bool JsonReader::literal(std::string_view word) noexcept {
    // The length test comes first so the comparison stays within the document. Just the word
    // itself is matched: in truex the x is left for the caller, which finds no separator and
    // refuses.
    if (length_ - pos_ < word.size() || std::string_view(data_ + pos_, word.size()) != word) return fail();
    pos_ += word.size();
    return true;
}

AdmissionResult JsonReader::readTopLevelObject(JsonMemberVisitor& visitor, uint32_t trailingReason) noexcept {
    pos_ = 0;
    // Clearing the old failure matters because fail() would otherwise keep it.
    failure_ = admitted();
    skipWhiteSpace();
    if (pos_ >= length_ || data_[pos_] != '{') {
        fail();
        return failure_;
    }
    if (!object(0, &visitor)) return failure_;
    skipWhiteSpace();
    if (pos_ < length_) {
        // Trailing data is reported with the full length as expected and the stop position as
        // actual: {} x gives offset 3, expected 4, actual 3.
        if (trailingReason == ZARN_REASON_TRAILING_DATA)
            return refused(ZARN_REASON_TRAILING_DATA, pos_, length_, pos_);
        return refused(trailingReason, pos_);
    }
    return admitted();
}

}  // namespace zarn::core
