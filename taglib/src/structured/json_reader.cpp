/*
 * Turns JSON text into a Value by recursive descent over one cursor, pos_. parseDocument starts
 * it, parseValue picks a routine by the first byte, and arrays and objects call back into
 * parseValue for what they hold. A routine that fails stores a reason and a byte offset in error_
 * and returns false, which its callers pass straight up, so the first failure is the one reported.
 * JsonReader::read then turns it into text with a line and column, and the partly built value is
 * dropped.
 */
#include "structured/json_reader.h"

#include "structured/escape_letters.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "unicode/code_points.h"
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace tagsmith::structured {

namespace {

// Objects above this many members get a name index for the duplicate rule.
constexpr size_t kIndexedObjectSize = 16;

// Filled by failHere or failAtPeek; it has a meaning once a parse routine has returned false.
struct ParseError {
    std::string reason;
    size_t offset;  // bytes consumed when reading stopped
};

// One instance reads one text: the cursor moves forward and is not reset. The parser holds a view,
// so the text must outlive it.
class Parser {
public:
    // One scratch list per depth, made up front: a nested object must not move its parent's.
    explicit Parser(std::string_view text) : text_(text), scratch_(JsonReader::kMaxDepth + 2) {}

    bool parseDocument(JsonTarget target, Value& out) {
        // For the Object target another first byte than '{' ends the read here. Empty or blank
        // text falls through to parseValue, which reports the end of the input.
        if (target == JsonTarget::Object) {
            skipWhitespace();
            if (!atEnd() && peek() != '{') return invalidTypeForMap();
        }
        if (!parseValue(out, 0)) return false;
        skipWhitespace();
        // One text holds one value: `1 2` fails here at column 3.
        if (!atEnd()) return failAtPeek("trailing characters");
        return true;
    }

    std::string message() const {
        size_t line = 1, column = 0;
        for (size_t i = 0; i < error_.offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return error_.reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skipWhitespace() {
        while (!atEnd()) {
            char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    // The reader stops after the byte it last consumed...
    bool failHere(std::string reason) {
        error_ = {std::move(reason), pos_};
        return false;
    }
    // ...or on the byte it looked at without consuming it.
    bool failAtPeek(std::string reason) {
        // The minimum keeps the offset inside the text when the cursor already stands at its end,
        // as it does for `1.`.
        error_ = {std::move(reason), std::min(text_.size(), pos_ + 1)};
        return false;
    }

    // depth is the number of containers already open around this value. Whitespace before the
    // value is skipped here; whitespace after it is left to the caller.
    bool parseValue(Value& out, int depth) {
        skipWhitespace();
        if (atEnd()) return failHere("EOF while parsing a value");
        switch (peek()) {
        case 'n': return parseWord("null", Value(nullptr), out);
        case 't': return parseWord("true", Value(true), out);
        case 'f': return parseWord("false", Value(false), out);
        case '"': {
            ++pos_;
            std::string text;
            if (!parseString(text)) return false;
            out = Value(std::move(text));
            return true;
        }
        case '[':
            // Tested before the bracket is consumed: 128 nested containers pass and the 129th is
            // refused. Besides bounding the recursion, this keeps depth a valid position in
            // scratch_.
            if (depth + 1 > JsonReader::kMaxDepth) return failAtPeek("recursion limit exceeded");
            ++pos_;
            return parseArray(out, depth + 1);
        case '{':
            if (depth + 1 > JsonReader::kMaxDepth) return failAtPeek("recursion limit exceeded");
            ++pos_;
            return parseObject(out, depth + 1);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parseNumber(out);
            return failAtPeek("expected value");
        }
    }

    // The caller has matched the first letter, so comparing starts at the second. What follows the
    // word is not looked at: `nullx` reads as null here, and the x is refused by the caller's next
    // check.
    bool parseWord(std::string_view word, Value value, Value& out) {
        ++pos_;
        for (size_t i = 1; i < word.size(); ++i) {
            if (atEnd()) return failHere("EOF while parsing a value");
            char c = text_[pos_++];
            if (c != word[i]) return failHere("expected ident");
        }
        out = std::move(value);
        return true;
    }

    bool parseArray(Value& out, int depth) {
        out = Value::array();
        // This reference stays good while the elements are read, because nested calls write into
        // the new element and not into out itself.
        auto& elements = out.get_ref<Value::array_t&>();
        skipWhitespace();
        if (atEnd()) return failHere("EOF while parsing a list");
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            // The element is added first and then filled in place, so a finished subtree is not
            // moved into the list afterwards.
            elements.emplace_back();
            if (!parseValue(elements.back(), depth)) return false;
            skipWhitespace();
            if (atEnd()) return failHere("EOF while parsing a list");
            char c = peek();
            if (c == ']') {
                ++pos_;
                return true;
            }
            if (c != ',') return failAtPeek("expected `,` or `]`");
            ++pos_;
            // Looking past the comma gives `[1,]` its own message; without this, parseValue would
            // meet the bracket and report a missing value.
            skipWhitespace();
            if (atEnd()) return failHere("EOF while parsing a value");
            if (peek() == ']') return failAtPeek("trailing comma");
        }
    }

    bool parseObject(Value& out, int depth) {
        // Members gather in a scratch list of this depth and move into the
        // object at once: the object's own vector copies its names when it grows.
        auto& members = scratch_[static_cast<size_t>(depth)];
        // Clearing keeps the list's capacity, so later objects at the same depth reuse it. An
        // object nested in this one, directly or through an array, has a greater depth and so
        // another list.
        members.clear();
        // Stays empty while the object is small; findMember takes an empty index as the sign to
        // scan the list.
        std::unordered_map<std::string, size_t> index;
        skipWhitespace();
        if (atEnd()) return failHere("EOF while parsing an object");
        if (peek() != '}') {
            while (true) {
                skipWhitespace();
                if (atEnd()) return failHere("EOF while parsing an object");
                if (peek() != '"') return failAtPeek("key must be a string");
                ++pos_;
                std::string name;
                if (!parseString(name)) return false;
                skipWhitespace();
                if (atEnd()) return failHere("EOF while parsing an object");
                if (peek() != ':') return failAtPeek("expected `:`");
                ++pos_;
                Value value;
                if (!parseValue(value, depth)) return false;
                // A repeated name keeps its first place and takes the last value.
                size_t existing = findMember(members, index, name);
                if (existing != SIZE_MAX) {
                    // `{"a":1,"b":2,"a":3}` ends as a with 3, then b with 2.
                    members[existing].second = std::move(value);
                } else {
                    // Must come before the append: members.size() is still the position the new
                    // member will get, and name has not been moved from yet.
                    if (!index.empty()) index.emplace(name, members.size());
                    members.emplace_back(std::move(name), std::move(value));
                    // The 17th distinct name builds the index over all members so far; from then
                    // on the line above the append keeps it in step.
                    if (index.empty() && members.size() > kIndexedObjectSize) {
                        for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
                    }
                }
                skipWhitespace();
                if (atEnd()) return failHere("EOF while parsing an object");
                char c = peek();
                if (c == '}') break;
                if (c != ',') return failAtPeek("expected `,` or `}`");
                ++pos_;
                skipWhitespace();
                if (atEnd()) return failHere("EOF while parsing a value");
                if (peek() == '}') return failAtPeek("trailing comma");
            }
        }
        // The empty object and the loop's break both leave the cursor on the closing brace, which
        // is consumed here.
        ++pos_;
        out = Value::object();
        // The names are distinct by now, so the members are appended to the underlying list
        // without another search for duplicates.
        auto& stored = static_cast<MemberList&>(out.get_ref<ObjectMembers&>());
        stored.reserve(members.size());
        for (auto& member : members) stored.emplace_back(std::move(member.first), std::move(member.second));
        members.clear();
        return true;
    }

    using Scratch = std::vector<std::pair<std::string, Value>>;

    // Returns the member's position, or SIZE_MAX when the name is new. A non-empty index must
    // cover all members, since the list is not scanned then.
    static size_t findMember(const Scratch& members, const std::unordered_map<std::string, size_t>& index,
                             const std::string& name) {
        if (!index.empty()) {
            auto found = index.find(name);
            return found == index.end() ? SIZE_MAX : found->second;
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == name) return i;
        }
        return SIZE_MAX;
    }

    // Reads four digits in either case, highest first: `00e9` takes unit through 0, 0, 14 and 14 *
    // 16 + 9 = 233.
    bool readHex4(uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) return failHere("EOF while parsing a string");
            int digit = hexValue(text_[pos_++]);
            if (digit < 0) return failHere("invalid escape");
            unit = unit * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }


    // After the opening quote.
    bool parseString(std::string& out) {
        // Each round copies a run of plain bytes with one append, then deals with the byte that
        // ended the run: the closing quote, a backslash or a refused control character.
        while (true) {
            size_t start = pos_;
            while (!atEnd()) {
                // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would
                // be negative and count as control characters.
                auto c = static_cast<unsigned char>(peek());
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++pos_;
            }
            out.append(text_.data() + start, pos_ - start);
            if (atEnd()) return failHere("EOF while parsing a string");
            char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') return failHere("control character (\\u0000-\\u001F) found while parsing a string");
            if (atEnd()) return failHere("EOF while parsing a string");
            char escape = text_[pos_++];
            if (auto letter = shortEscape(escape)) {
                out += *letter;
                continue;
            }
            switch (escape) {
            case 'u': {
                uint32_t unit;
                if (!readHex4(unit)) return false;
                // The low half of a surrogate pair has no meaning without a high half before it,
                // so it is refused when it comes first.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return failHere("lone leading surrogate in hex escape");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (atEnd()) return failHere("EOF while parsing a string");
                    if (text_[pos_++] != '\\') return failHere("unexpected end of hex escape");
                    if (atEnd()) return failHere("EOF while parsing a string");
                    if (text_[pos_++] != 'u') return failHere("unexpected end of hex escape");
                    uint32_t low;
                    if (!readHex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return failHere("lone leading surrogate in hex escape");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                unicode::appendUtf8(out, unit);
                break;
            }
            default: return failHere("invalid escape");
            }
        }
    }

    // Checks the grammar and sums the integer digits in one pass. Plain integers that fit are
    // stored from that sum; the rest are converted to a double from the same stretch of text,
    // which is why start is kept.
    bool parseNumber(Value& out) {
        const size_t start = pos_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (atEnd()) return failHere("EOF while parsing a value");
        char first = text_[pos_++];
        if (first < '0' || first > '9') return failHere("invalid number");
        uint64_t magnitude = static_cast<uint64_t>(first - '0');
        bool overflow = false;
        // A leading zero must stand alone: `0` and `0.5` pass, `01` is refused.
        if (first == '0') {
            if (!atEnd() && peek() >= '0' && peek() <= '9') return failAtPeek("invalid number");
        } else {
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                uint64_t digit = static_cast<uint64_t>(peek() - '0');
                // Tested before multiplying, so magnitude cannot wrap. At the last digit of
                // 18446744073709551615 the limit equals the magnitude, 1844674407370955161, and it
                // passes; a final 6 lowers the limit by one and sets overflow. The remaining
                // digits are still consumed, and the number becomes a double.
                if (!overflow && (magnitude > (UINT64_MAX - digit) / 10)) overflow = true;
                if (!overflow) magnitude = magnitude * 10 + digit;
                ++pos_;
            }
        }
        bool fractional = false;
        if (!atEnd() && peek() == '.') {
            fractional = true;
            ++pos_;
            bool digits = false;
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                ++pos_;
                digits = true;
            }
            if (!digits) return atEnd() ? failAtPeek("EOF while parsing a value") : failAtPeek("invalid number");
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            fractional = true;
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
            // At the end of the text the zero byte fails the digit test, so `1e` is an invalid
            // number.
            char digit = atEnd() ? '\0' : text_[pos_++];
            if (digit < '0' || digit > '9') return failHere("invalid number");
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (!fractional && !overflow) {
            if (!negative) {
                // Signed storage is preferred; 9223372036854775808 is the first value stored as
                // unsigned.
                if (magnitude <= static_cast<uint64_t>(INT64_MAX)) out = Value(static_cast<int64_t>(magnitude));
                else out = Value(magnitude);
                return true;
            }
            // -0 and values below the signed range are read as doubles.
            if (magnitude != 0 && magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
                // Negating in unsigned arithmetic covers the whole range: a magnitude of 2^63
                // becomes INT64_MIN, which could not be reached by negating an int64_t.
                out = Value(static_cast<int64_t>(0 - magnitude));
                return true;
            }
        }
        double number = 0;
        const char* begin = text_.data() + start;
        const char* end = text_.data() + pos_;
        auto [ptr, ec] = std::from_chars(begin, end, number);
        // from_chars leaves number at 0 both for too large and for too small a value. strtod tells
        // them apart: 1e400 becomes infinity and is refused below, while 1e-400 comes back finite
        // and is accepted. It needs a terminated string, hence the copy.
        if (ec == std::errc::result_out_of_range) {
            std::string copy(begin, end);
            number = std::strtod(copy.c_str(), nullptr);
        }
        if (!std::isfinite(number)) return failHere("number out of range");
        out = Value(number);
        return true;
    }

    // The object target names the kind it found instead.
    bool invalidTypeForMap() {
        std::string found;
        char c = peek();
        if (c == '[') {
            found = "sequence";
        } else {
            Value value;
            if (c == '[' || c == '{' || !parseValue(value, 0)) {
                if (error_.reason.empty()) return failAtPeek("expected value");
                return false;
            }
            // The float test has to come before is_number, which is true for floats as well.
            if (value.is_null()) found = "unit value";
            else if (value.is_boolean()) found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
            else if (value.is_number_float()) {
                double d = value.get<double>();
                std::string text = Value(d).dump();
                found = "floating point `" + text + "`";
            } else if (value.is_number()) found = "integer `" + value.dump() + "`";
            else found = "string " + value.dump();
        }
        return failAtPeek("invalid type: " + found + ", expected a map");
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<Scratch> scratch_;
    ParseError error_{};
};

}  // namespace

Outcome<Value> JsonReader::read(std::string_view text, JsonTarget target) {
    Parser parser(text);
    Value value;
    if (!parser.parseDocument(target, value)) return fail(parser.message());
    return value;
}

}  // namespace tagsmith::structured
