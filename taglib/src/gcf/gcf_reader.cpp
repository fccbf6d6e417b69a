// Forms this reader accepts that the writer never produces:
//
// Grouped sections. A table may declare one column with a leading "@"
// ("{@artist,title}"). Its rows then come in groups: a subheader at the row
// level, "=" + scalar + " [n]" ("=ABBA [2]", n at least 1), followed by the
// group's n rows, which carry every non-constant column except the group
// column; the subheader's value fills that column in each of them. A value
// heads one group per section; "@r" row numbers run across the groups; in
// such a section a row cannot begin with an unquoted "=". The section count
// is the number of rows over all groups.
//
// Deferred counts. "[?]" (list or table) and "[?:]" (keyed map) stand for a
// count given at the end. The section runs as far as its lines go: a list
// up to the first line at its level without "@", a grouped table up to the
// first line at its level that is no subheader, any other table up to the
// first line at its level that begins with "#", each also ending with its
// block. The last content line of the text, at no indentation, may be the
// summary: "##! " followed by the counts of the deferred sections in the
// order their headers appear, joined by "," ("##! 3,0"). Every deferred
// section needs its entry and every entry its section; section numbers in
// messages count the deferred sections from 0. Group counts are never
// deferred.
//
// Profiles: "generic" and "graph" read with the same grammar.
#include "gcf/gcf_reader.h"

#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gcf/scalar_text.h"
#include "structured/json_writer.h"

namespace tagsmith::gcf {

namespace {

using structured::appendMember;
using structured::ObjectMembers;
using structured::Value;

// One content line with its leading spaces counted and removed. The view points into the text
// given to load, which must outlive the parsing. load leaves out empty lines, so content has at
// least one character and content[0] can be read without a test.
struct Line {
    size_t indent;
    std::string_view content;
};

// The first `wanted` at or after `from` that is not inside a quoted string,
// or npos; openQuote tells whether the text ended inside quotes.
size_t findOutsideQuotes(std::string_view text, size_t from, char wanted, bool* openQuote = nullptr) {
    // Inside quotes a backslash skips the character after it, so an escaped quote does not end the
    // string. The scan assumes that from lies outside quotes.
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == wanted) {
            return i;
        }
    }
    // Set only when nothing was found; after a match the caller's flag keeps its old value.
    if (openQuote) *openQuote = quoted;
    return std::string_view::npos;
}

// Splits at a delimiter outside quoted strings.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char delimiter) {
    // Empty parts are kept: "a||b" gives three parts and empty text gives one empty part. Callers
    // depend on this for their width checks and for refusing empty entries.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = findOutsideQuotes(text, 0, delimiter); at != std::string_view::npos;
         at = findOutsideQuotes(text, start, delimiter)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Member names of one object under construction, for the duplicate rule.
// It owns its names: the member vector moves its strings when it grows.
class NameSet {
public:
    // Returns false for a name already present. Up to 15 names are kept in the vector and compared
    // one by one; the 16th moves them all into the hash set. From then on the set is not empty,
    // which is what sends later calls straight to it.
    bool insert(std::string_view name) {
        if (set_.empty()) {
            for (const auto& known : names_) {
                if (known == name) return false;
            }
            names_.emplace_back(name);
            if (names_.size() == 16) {
                set_.insert(names_.begin(), names_.end());
                names_.clear();
            }
            return true;
        }
        return set_.emplace(name).second;
    }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> set_;
};

// A bracketed count taken apart by readCount. "[3:]{id,name}" gives value 3, keyed true, text
// "[3:]" and rest "{id,name}". Both views point into the line. value stays 0 for a deferred count,
// so deferred has to be looked at before value is used.
struct Count {
    size_t value = 0;
    bool keyed = false;
    bool deferred = false;  // "[?]": the summary line gives the number
    std::string_view text;  // the bracketed count itself
    std::string_view rest;  // after the closing bracket
};

// The group a grouped section is reading.
struct Group {
    Value value;
    std::string text;  // as written in its subheader
    // declared keeps the subheader's number for messages, while remaining counts down with each
    // row; at 0 the table looks for the next subheader.
    size_t declared = 0;
    size_t remaining = 0;
};

// The digits must fill the whole text. Empty text, signs, spaces and numbers too large for size_t
// fail, while leading zeros pass, so "007" is 7.
Outcome<size_t> readNumber(std::string_view text) {
    size_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return fail("count_mismatch: invalid count value '" + std::string(text) + "'");
    return value;
}

// One column of a table header. declarations sets constant or group but not both; a column with
// neither takes one cell from each row.
struct Declaration {
    std::string name;
    std::optional<Value> constant;
    bool group = false;  // "@name": the value comes from the group subheaders
};

// What a table column has learnt from its earlier rows.
struct ColumnState {
    // The names from the latest "^{a,b}" cell of this column. They stay in force for later rows
    // until another such cell replaces them.
    std::optional<std::vector<std::string>> objectSchema;
    // Element names taken from a table attached to this column earlier, which let a later row
    // attach "[N]" followed by bare cells.
    std::optional<std::vector<std::string>> arraySchema;
};

// Reads one text by recursive descent. load must run first and split it into lines, document then
// builds the value, and settleSummary compares the deferred counts collected on the way; an
// instance serves one text. pos_ is the shared cursor: methods consume the lines they accept and
// leave it at the first one they did not take, for the caller to judge. level counts indentation
// steps of two spaces, while depth counts nested arrays and objects, with the root at 1.
class Parser {
public:
    Status load(std::string_view text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (text.empty()) return fail("missing_header: empty input");
        size_t lineStart = 0;
        bool header = true;
        // The last line has no line feed, so lineEnd becomes text.size() and lineStart one more
        // than that, which ends the loop.
        while (lineStart <= text.size()) {
            size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string_view::npos) lineEnd = text.size();
            std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lineStart = lineEnd + 1;
            if (header) {
                header = false;
                if (auto status = readHeader(line); !status) return status;
                continue;
            }
            size_t spaces = 0;
            bool tab = false;
            while (spaces < line.size() && (line[spaces] == ' ' || line[spaces] == '\t')) {
                if (line[spaces] == '\t') tab = true;
                ++spaces;
            }
            // Tested before blank lines and comments are skipped, so a tab in front of either is
            // refused as well.
            if (tab) return fail("tab_indentation: tabs in leading whitespace");
            std::string_view content = line.substr(spaces);
            // Only a single "#" followed by a space marks a comment; "## " opens a section and
            // "##! " the summary, so both are kept.
            if (content.empty() || content.substr(0, 2) == "# ") continue;
            lines_.push_back({spaces, content});
        }
        // The summary leaves lines_ here, so the parser does not meet it as data and the end of
        // lines_ is the end of the content.
        if (!lines_.empty() && lines_.back().indent == 0 && lines_.back().content.substr(0, 4) == "##! ") {
            summary_ = lines_.back().content.substr(4);
            lines_.pop_back();
            // Checked here so that the entries can later be walked without
            // care; walked in place, as a long summary must not cost memory.
            for (std::string_view entries = summary_; !entries.empty();) {
                const size_t comma = entries.find(',');
                if (auto number = readNumber(entries.substr(0, comma)); !number) return number.failure();
                ++summaryEntries_;
                if (comma == std::string_view::npos) break;
                entries.remove_prefix(comma + 1);
                // A comma at the very end announces one more, empty entry. The loop condition
                // would stop before seeing it, so it is passed to readNumber here for its failure
                // text.
                if (entries.empty()) return readNumber(entries).failure();
            }
        }
        return Done{};
    }

    // The summary must give every deferred section, in header order, the
    // number of items or rows that it has.
    Status settleSummary() const {
        // Equal numbers of entries and sections are what allow the walk below to dereference
        // readNumber without a test, since load has already accepted each entry. Without a summary
        // and without deferred sections both are 0.
        if (summaryEntries_ != deferredCounts_.size())
            return fail("count_mismatch: summary has " + std::to_string(summaryEntries_) + " count entries but " +
                        std::to_string(deferredCounts_.size()) + " deferred sections");
        std::string_view entries = summary_;
        for (size_t index = 0; index < deferredCounts_.size(); ++index) {
            const size_t comma = entries.find(',');
            const size_t declared = *readNumber(entries.substr(0, comma));
            entries = comma == std::string_view::npos ? std::string_view() : entries.substr(comma + 1);
            if (declared != deferredCounts_[index])
                return fail("count_mismatch: section " + std::to_string(index) + " declared " +
                            std::to_string(declared) + " in summary, actual " + std::to_string(deferredCounts_[index]));
        }
        return Done{};
    }

    // The first line picks the root form: "=" gives a scalar, "## [" a list, table or keyed map,
    // and anything else the members of an object. A text with nothing but its header is an empty
    // object.
    Outcome<Value> document() {
        if (lines_.empty()) return Value::object();
        const Line& first = lines_[0];
        if (first.indent != 0) return fail("invalid_indent: indentation increases by more than one level");
        if (first.content[0] == '=') {
            if (lines_.size() > 1) return fail("trailing_characters: extra lines after root scalar");
            return readScalar(first.content.substr(1), ScalarPlace::Member);
        }
        if (first.content.substr(0, 4) == "## [") {
            ++pos_;
            Value value;
            if (auto status = section(first.content.substr(3), 0, 1, value); !status) return status.failure();
            // Nothing may follow a root section, so a line left over is an error even when the
            // count was deferred.
            if (pos_ < lines_.size()) return fail("count_mismatch: declared count is fewer than the rows present");
            return value;
        }
        Value root = Value::object();
        // No test for leftover lines is needed: at level 0 no line is too shallow, so objectBody
        // goes on to the last line or fails.
        if (auto status = objectBody(root, 0, 1); !status) return status.failure();
        return root;
    }

private:
    // After "GCF " come name=value fields separated by spaces or tabs. Unknown names are accepted,
    // a repeated name is not, and one field must be a profile with a known value.
    Status readHeader(std::string_view line) {
        if (line.substr(0, 4) != "GCF ") return fail("missing_header: first line does not begin with GCF");
        std::unordered_set<std::string_view> names;
        std::optional<std::string_view> profile;
        size_t i = 4;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
            std::string_view field = line.substr(i, end - i);
            i = end;
            size_t equals = field.find('=');
            if (equals == std::string_view::npos) return fail("malformed_header_field: " + std::string(field));
            std::string_view name = field.substr(0, equals);
            if (!names.insert(name).second) return fail("duplicate_header_field: " + std::string(name));
            if (name == "profile") profile = field.substr(equals + 1);
        }
        if (!profile) return fail("missing_profile");
        if (*profile != "generic" && *profile != "graph") return fail("unknown_profile: " + std::string(*profile));
        return Done{};
    }

    // Table rows repeat their column names, constants and group values, so
    // a short text can stand for a vast value. What they repeat is charged
    // against the longest JSON text any caller takes; a value within it is
    // never refused, since its JSON holds at least what is charged.
    static constexpr size_t kExpansionLimit = 67108864;
    static constexpr size_t kMemberCost = 4;  // quotes, colon and comma

    // Compares before subtracting, as the unsigned remainder would wrap. The budget covers the
    // whole text, so many small tables use it up together.
    Status spend(size_t bytes) {
        if (bytes > expansionLeft_) return fail("Decoded input exceeds byte limit");
        expansionLeft_ -= bytes;
        return Done{};
    }

    static Status tooDeep() { return fail("nesting_limit: arrays and objects nest more than 128 levels"); }

    // Accepts exactly two spaces for each level: level 2 needs 4. A line with 3 spaces fits no
    // level, and the callers see it as too deep for level 1.
    bool atLevel(int level) const { return pos_ < lines_.size() && lines_[pos_].indent == static_cast<size_t>(level) * 2; }

    // The line at pos_ must sit exactly at level; a deeper one is an error.
    Status expectLevel(int level, size_t declared, size_t got) {
        // A missing or shallower line means that the section ended early: a count of 3 with two
        // items reports "declared 3, got 2". After success lines_[pos_] can be read.
        if (pos_ >= lines_.size() || lines_[pos_].indent < static_cast<size_t>(level) * 2)
            return fail("count_mismatch: declared " + std::to_string(declared) + ", got " + std::to_string(got));
        if (lines_[pos_].indent > static_cast<size_t>(level) * 2)
            return fail("invalid_indent: indentation increases by more than one level");
        return Done{};
    }

    static Outcome<Count> readCount(std::string_view text) {
        // text begins with "["
        size_t close = text.find(']');
        if (close == std::string_view::npos) return fail("invalid_count: missing ]");
        std::string_view inner = text.substr(1, close - 1);
        Count count;
        // The colon comes off first, so "[?:]" and "[12:]" leave "?" and "12" for the tests below.
        if (!inner.empty() && inner.back() == ':') {
            count.keyed = true;
            inner.remove_suffix(1);
        }
        count.text = text.substr(0, close + 1);
        count.rest = text.substr(close + 1);
        if (inner == "?") {
            count.deferred = true;
            return count;
        }
        auto number = readNumber(inner);
        if (!number) return number.failure();
        count.value = *number;
        return count;
    }

    static Failure deferredHere(const Count& count) { return fail("invalid_count: " + std::string(count.text)); }

    Outcome<Value> scalarList(std::string_view text, size_t declared) {
        Value array = Value::array();
        // Splitting empty text would give one empty piece, so the empty array needs its own case.
        // Zero with items behind it goes on and fails at the count comparison.
        if (declared == 0 && text.empty()) return array;
        auto& elements = array.get_ref<Value::array_t&>();
        for (auto piece : splitOutsideQuotes(text, ',')) {
            auto scalar = readScalar(piece, ScalarPlace::ScalarList);
            if (!scalar) return scalar.failure();
            elements.push_back(std::move(*scalar));
        }
        if (elements.size() != declared)
            return fail("count_mismatch: declared " + std::to_string(declared) + ", got " + std::to_string(elements.size()));
        return array;
    }

    // A section from its count on ("[N]...", "[N:]{...}"); its items or rows
    // are the lines that follow at childLevel.
    Status section(std::string_view text, int childLevel, int depth, Value& out) {
        // Stops the recursion before it can exhaust the stack; callers that nest pass depth + 1.
        if (depth > GcfReader::kMaxDepth) return tooDeep();
        auto count = readCount(text);
        if (!count) return count.failure();
        // What follows the bracket picks the form: ":" starts scalars on the same line, "{" a
        // table, and nothing a list of "@" items. A keyed count goes only with a table.
        std::string_view rest = count->rest;
        if (count->keyed && (rest.empty() || rest[0] != '{')) return fail("keyed_map: missing field declaration");
        if (!rest.empty() && rest[0] == ':') {
            // The items of an inline list are complete on their line, so a deferred count has no
            // use here and is refused.
            if (count->deferred) return deferredHere(*count);
            std::string_view items = rest.substr(1);
            if (!items.empty() && items[0] == ' ') items.remove_prefix(1);
            auto array = scalarList(items, count->value);
            if (!array) return array.failure();
            out = std::move(*array);
            return Done{};
        }
        if (!rest.empty() && rest[0] != '{') return fail("invalid_count: " + std::string(text));
        std::optional<size_t> declared;
        const size_t deferredIndex = deferredCounts_.size();  // numbered by where the header stands
        // The slot is taken before the rows are read, because nested deferred sections add theirs
        // during that time. An outer section with two inner ones gets index 0 and the inner ones 1
        // and 2; the saved index finds the outer slot again at the end.
        if (count->deferred) deferredCounts_.push_back(0);
        else declared = count->value;
        Status status = Done{};
        if (count->keyed) {
            // An empty optional does not equal 0, so a deferred map passes here; whether it is
            // empty shows only after table has run.
            if (declared == 0u) return emptyKeyedMap();
            status = table(rest, declared, true, childLevel, depth, out);
            if (status && !declared && out.empty()) return emptyKeyedMap();
        } else if (rest.empty()) {
            // list appends to an array that must already exist, while table creates its own
            // container.
            out = Value::array();
            if (declared == 0u) return Done{};
            status = list(declared, childLevel, depth, out);
        } else {
            status = table(rest, declared, false, childLevel, depth, out);
        }
        // The size is the number of items, rows or keyed members, with the rows of all groups
        // together. It is stored only on success, for settleSummary to compare.
        if (status && !declared) deferredCounts_[deferredIndex] = out.size();
        return status;
    }

    static Failure emptyKeyedMap() {
        return fail("keyed_map: zero count [0:] is invalid (an empty object uses Section 7.7)");
    }

    // Reads a key (quoted or bare up to a stop character) at the start of text.
    static Outcome<std::string> readKey(std::string_view text, std::string_view stops, size_t& end) {
        // end receives the offset just past the key, closing quote included, and the caller judges
        // what follows. A bare key of no characters is refused.
        if (!text.empty() && text[0] == '"') {
            auto quoted = readQuoted(text, end);
            if (!quoted) return fail("malformed quoted key: " + std::string(text));
            return quoted;
        }
        end = text.find_first_of(stops);
        if (end == std::string_view::npos) end = text.size();
        if (end == 0) return fail("invalid key: " + std::string(text));
        return std::string(text.substr(0, end));
    }

    // Reads members until a shallower line or the end of the text; an object has no count, so
    // neither is an error. The caller must already have made object an object, since the member
    // access below requires that type.
    Status objectBody(Value& object, int level, int depth) {
        if (depth > GcfReader::kMaxDepth) return tooDeep();
        NameSet names;
        auto& members = object.get_ref<ObjectMembers&>();
        while (pos_ < lines_.size() && lines_[pos_].indent >= static_cast<size_t>(level) * 2) {
            if (lines_[pos_].indent > static_cast<size_t>(level) * 2)
                return fail("invalid_indent: indentation increases by more than one level");
            std::string_view content = lines_[pos_].content;
            // Consumed before its content is parsed, so that a nested section or object finds the
            // cursor on its own first line.
            ++pos_;
            std::string name;
            Value value;
            if (content.substr(0, 3) == "## ") {
                std::string_view header = content.substr(3);
                if (header.empty() || header[0] == '[') return invalidLine(content);
                size_t end = 0;
                auto key = readKey(header, " ", end);
                if (!key) return key.failure();
                name = std::move(*key);
                // Indentation differs between the two forms: "## name" alone opens an object whose
                // members stand one level deeper, while the rows of "## name [N]" stand at the
                // level of the header itself.
                std::string_view rest = header.substr(end);
                if (rest.empty()) {
                    if (depth + 1 > GcfReader::kMaxDepth) return tooDeep();
                    value = Value::object();
                    if (auto status = objectBody(value, level + 1, depth + 1); !status) return status;
                } else if (rest.substr(0, 2) == " [") {
                    if (auto status = section(rest.substr(1), level, depth + 1, value); !status) return status;
                } else {
                    return invalidLine(content);
                }
            } else {
                size_t end = 0;
                if (content[0] == '"') {
                    auto key = readQuoted(content, end);
                    if (!key) return key.failure();
                    name = std::move(*key);
                } else {
                    // The first of the two characters ends a bare name: "tags[2]: a,b" gives the
                    // name "tags" and then a count, whereas "x=[1]" gives "x" and then a scalar.
                    end = content.find_first_of("=[");
                    if (end == std::string_view::npos || end == 0) return invalidLine(content);
                    name = std::string(content.substr(0, end));
                }
                std::string_view rest = content.substr(end);
                if (rest.empty()) return invalidLine(content);
                if (rest[0] == '=') {
                    auto scalar = readScalar(rest.substr(1), ScalarPlace::Member);
                    if (!scalar) return scalar.failure();
                    value = std::move(*scalar);
                } else if (rest[0] == '[') {
                    auto count = readCount(rest);
                    if (!count) return count.failure();
                    // Without "## " in front only the inline list "name[N]: ..." is allowed; keyed
                    // maps, tables and lists over several lines need the section form.
                    if (count->keyed || count->rest.empty() || count->rest[0] != ':') return invalidLine(content);
                    if (count->deferred) return deferredHere(*count);
                    std::string_view items = count->rest.substr(1);
                    if (!items.empty() && items[0] == ' ') items.remove_prefix(1);
                    auto array = scalarList(items, count->value);
                    if (!array) return array.failure();
                    value = std::move(*array);
                } else {
                    return invalidLine(content);
                }
            }
            // Checked after the value has been read, so an error inside the value is reported
            // ahead of a repeated name. It must also precede the append, which moves the name
            // away.
            if (!names.insert(name)) return fail("duplicate_key: " + name);
            // NameSet has just ruled out a duplicate, so the member is simply appended, which
            // keeps the order of the lines.
            static_cast<structured::MemberList&>(members).emplace_back(std::move(name), std::move(value));
        }
        return Done{};
    }

    static Status invalidLine(std::string_view content) {
        return fail("invalid_line: unexpected content in object body: " + std::string(content));
    }

    // "@i" at the start of a line; gives the text after "@i ".
    static Outcome<std::string_view> itemId(std::string_view content, size_t expected) {
        std::string_view id = content.substr(1);
        size_t space = id.find(' ');
        std::string_view number = id.substr(0, space);
        // The id is compared as text, so "@01" does not pass for 1. An id without a space behind
        // it gives empty text, which the caller then judges as a form or as cells.
        std::string want = std::to_string(expected);
        if (content.empty() || content[0] != '@' || number != want)
            return fail("invalid_item_id: expected @" + want + ", got " + std::string(content.substr(0, content.find(' '))));
        if (space == std::string_view::npos) return std::string_view();
        return id.substr(space + 1);
    }

    // A list of `count` items, or of as many as follow when it is deferred.
    Status list(std::optional<size_t> count, int level, int depth, Value& out) {
        auto& elements = out.get_ref<Value::array_t&>();
        for (size_t i = 0;; ++i) {
            if (!count) {
                // The only way out for a deferred list: section takes its count from the array's
                // size afterwards.
                if (!atLevel(level) || lines_[pos_].content[0] != '@') return Done{};
            } else if (i == *count) {
                break;
            } else if (auto status = expectLevel(level, *count, i); !status) {
                return status;
            }
            std::string_view content = lines_[pos_].content;
            auto rest = itemId(content, i);
            if (!rest) return rest.failure();
            // Items that nest read on from pos_, so it has to be past the "@" line first.
            ++pos_;
            Value element;
            std::string_view form = *rest;
            if (!form.empty() && form[0] == '=') {
                auto scalar = readScalar(form.substr(1), ScalarPlace::ListItem);
                if (!scalar) return scalar.failure();
                element = std::move(*scalar);
            } else if (form == "{}") {
                if (depth + 1 > GcfReader::kMaxDepth) return tooDeep();
                element = Value::object();
                if (auto status = objectBody(element, level + 1, depth + 1); !status) return status;
            } else if (!form.empty() && form[0] == '[') {
                // Rows of a section inside an item stand one level deeper than its "@" line, as do
                // the members of a "{}" item.
                if (auto status = section(form, level + 1, depth + 1, element); !status) return status;
            } else {
                return fail("invalid attachment form: " + std::string(content));
            }
            elements.push_back(std::move(element));
        }
        // Reached only with a given count, as a deferred list returns inside the loop. The item
        // lines directly behind are counted for the message: 2 declared with one more present
        // reports "got 3".
        size_t extra = 0;
        for (size_t i = pos_; i < lines_.size() && lines_[i].indent == static_cast<size_t>(level) * 2 &&
                              lines_[i].content[0] == '@';
             ++i)
            ++extra;
        if (extra > 0)
            return fail("count_mismatch: declared " + std::to_string(*count) + ", got " + std::to_string(*count + extra));
        return Done{};
    }

    static Outcome<std::vector<Declaration>> declarations(std::string_view text, std::string_view& after) {
        // text begins with "{"
        bool quoted = false;
        // A brace inside a quoted name or constant does not close the declaration. When none is
        // found, quoted tells an unfinished string from a missing brace.
        const size_t close = findOutsideQuotes(text, 1, '}', &quoted);
        if (close == std::string_view::npos) {
            if (quoted) return fail("unterminated_quote: field name");
            return fail("invalid field declaration: " + std::string(text));
        }
        after = text.substr(close + 1);
        std::vector<Declaration> result;
        std::unordered_set<std::string> seen;
        std::string_view inner = text.substr(1, close - 1);
        // Empty braces need their own exit, since the split would give one empty entry; table then
        // refuses them with its own message.
        if (inner.empty()) return result;
        bool grouped = false;
        for (auto entry : splitOutsideQuotes(inner, ',')) {
            if (entry.empty()) return fail("malformed_header_field: empty field entry");
            Declaration declaration;
            // Tested before the quotes, so an ordinary column whose name begins with "@" has to be
            // quoted.
            if (entry[0] == '@') {
                if (grouped) return fail("invalid_group_header: a section has one group column");
                grouped = declaration.group = true;
                entry.remove_prefix(1);
                if (entry.empty()) return fail("malformed_header_field: empty field name");
            }
            std::string_view rest;
            if (entry[0] == '"') {
                size_t end = 0;
                auto name = readQuoted(entry, end);
                if (!name) return fail("unterminated_quote: field name");
                declaration.name = std::move(*name);
                rest = entry.substr(end);
                if (!rest.empty() && rest[0] != '=')
                    return fail("malformed_header_field: unexpected characters after quoted field name");
            } else {
                // The first "=" ends a bare name: "a=b=c" has the name "a" and the constant text
                // "b=c".
                size_t equals = entry.find('=');
                declaration.name = std::string(entry.substr(0, equals));
                if (declaration.name.empty()) return fail("malformed_header_field: empty field name");
                rest = equals == std::string_view::npos ? std::string_view() : entry.substr(equals);
            }
            if (!rest.empty() && declaration.group) return fail("invalid_group_header: a group column takes no constant");
            if (!rest.empty()) {
                std::string_view constant = rest.substr(1);
                if (constant.empty())
                    return fail("invalid_const_value: empty constant value (the empty string is always quoted)");
                if (constant == "^") return fail("invalid_const_value: attachment marker is not a scalar");
                if (constant == "~") return fail("invalid_const_value: absent marker ~ is not valid in a field declaration");
                auto scalar = readScalar(constant, ScalarPlace::TableCell);
                if (!scalar) return scalar.failure();
                declaration.constant = std::move(*scalar);
            }
            if (!seen.insert(declaration.name).second) return fail("duplicate_field_name: " + declaration.name);
            result.push_back(std::move(declaration));
        }
        return result;
    }

    // A group subheader: "=" + scalar + " [n]".
    static Status groupHeader(std::string_view content, NameSet& seen, Group& group) {
        std::string_view text = content.substr(1);
        // Searched from the right, because the value may itself contain " [": in "=Live [1] [3]"
        // the value is "Live [1]" and the count 3.
        const size_t open = text.rfind(" [");
        if (open == std::string_view::npos || text.back() != ']')
            return fail("invalid_group_header: " + std::string(content));
        auto count = readCount(text.substr(open + 1));
        if (!count) return count.failure();
        if (count->deferred) return fail("invalid_group_header: a group count cannot be deferred");
        if (count->keyed || !count->rest.empty()) return fail("invalid_group_header: " + std::string(content));
        if (count->value == 0) return fail("invalid_count: a group names at least one record");
        std::string_view valueText = text.substr(0, open);
        auto value = readScalar(valueText, ScalarPlace::Member);
        if (!value) return value.failure();
        // One value, however it is spelt ("x" and "\"x\"", 1 and 1 but not 1.0).
        std::string key = value->is_string() ? "s" + value->get<std::string>() : "v" + structured::compactJson(*value);
        // The leading letter of the key keeps the string "1" apart from the number 1, which are
        // two different groups.
        if (!seen.insert(key)) return fail("duplicate_group: " + std::string(valueText));
        group.value = std::move(*value);
        group.text = std::string(valueText);
        group.declared = group.remaining = count->value;
        return Done{};
    }

    // A table of `count` rows, or of as many as follow when it is deferred.
    Status table(std::string_view text, std::optional<size_t> count, bool keyed, int level, int depth, Value& out) {
        std::string_view after;
        auto parsed = declarations(text, after);
        if (!parsed) return parsed.failure();
        if (!after.empty())
            return fail("malformed_header_field: unexpected content after field declaration: " + std::string(after));
        std::vector<Declaration>& columns = *parsed;
        if (keyed && columns.size() < 2) return fail("keyed_map: header must declare at least two fields");
        // The columns that take a cell, in header order: cell i of a row belongs to column
        // perRow[i]. For {id,unit="kg",size} the list is 0 and 2, and each row has two cells.
        std::vector<size_t> perRow;
        std::optional<size_t> groupColumn;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].group) groupColumn = c;
            else if (!columns[c].constant) perRow.push_back(c);
        }
        if (!columns.empty() && perRow.empty())
            return fail("no_bare_column: every field is constant; a row must carry at least one per-record column");
        if (columns.empty()) return fail("invalid field declaration: {}");
        std::vector<ColumnState> states(columns.size());
        out = keyed ? Value::object() : Value::array();
        NameSet keys;
        // One slot for each column, reused from row to row. An empty slot means that the row lacks
        // this member.
        std::vector<std::optional<Value>> values(columns.size());
        std::vector<size_t> attached;
        Group group;
        NameSet groups;
        for (size_t r = 0;; ++r) {
            // remaining is also 0 before the first row, so the first subheader is read by the same
            // path as the later ones. The count is tested only here for grouped tables, at the
            // border between two groups.
            if (groupColumn && group.remaining == 0) {
                if (count && r == *count) break;
                if (!atLevel(level) || lines_[pos_].content[0] != '=') {
                    if (!count) break;
                    // Names a missing or wrongly indented line. If it succeeds, the line stands at
                    // the right level and is merely no subheader, which the next failure reports.
                    if (auto status = expectLevel(level, *count, r); !status) return status;
                    return fail("invalid_group_header: " + std::string(lines_[pos_].content));
                }
                if (auto status = groupHeader(lines_[pos_].content, groups, group); !status) return status;
                ++pos_;
                // Compared as soon as the subheader is read, before its rows: with 3 of 5 rows
                // done, a group of 4 reports "declared 5, got 7".
                if (count && r + group.declared > *count)
                    return fail("count_mismatch: declared " + std::to_string(*count) + ", got " +
                                std::to_string(r + group.declared));
            }
            if (groupColumn) {
                if (pos_ < lines_.size() && lines_[pos_].indent > static_cast<size_t>(level) * 2)
                    return fail("invalid_indent: indentation increases by more than one level");
                if (!atLevel(level) || lines_[pos_].content[0] == '=')
                    return fail("count_mismatch: group " + group.text + " declared " + std::to_string(group.declared) +
                                " rows, found fewer");
                --group.remaining;
            } else if (count) {
                if (r == *count) break;
                if (auto status = expectLevel(level, *count, r); !status) return status;
            } else if (!atLevel(level) || lines_[pos_].content[0] == '#') {
                break;
            }
            std::string_view content = lines_[pos_].content;
            ++pos_;
            // The row number is optional, but when present it must be the right one, counted from
            // 0. An unquoted first cell therefore cannot begin with "@".
            if (content[0] == '@') {
                auto rest = itemId(content, r);
                if (!rest) return rest.failure();
                content = *rest;
            }
            auto cells = splitOutsideQuotes(content, '|');
            if (cells.size() != perRow.size())
                return fail("row_width_mismatch: expected " + std::to_string(perRow.size()) + " fields, got " +
                            std::to_string(cells.size()));
            // Clears what the previous row left and sets the constants again, as building a row
            // moves the values out of their slots.
            for (size_t c = 0; c < columns.size(); ++c) {
                values[c].reset();
                if (columns[c].constant) values[c] = *columns[c].constant;
            }
            if (groupColumn) values[*groupColumn] = group.value;
            attached.clear();
            for (size_t i = 0; i < cells.size(); ++i) {
                const size_t c = perRow[i];
                std::string_view cell = cells[i];
                // Leaves the slot empty, so the finished row has no member of that name.
                if (cell == "~") continue;
                if (cell == "^") {
                    attached.push_back(c);
                    continue;
                }
                // Does two things: it sets the member names for this column's attachments from
                // here on and, like a plain "^", asks for one in this row.
                if (cell.size() >= 3 && cell[0] == '^' && cell[1] == '{' && cell.back() == '}') {
                    auto names = schemaNames(cell.substr(2, cell.size() - 3));
                    if (!names) return names.failure();
                    states[c].objectSchema = std::move(*names);
                    attached.push_back(c);
                    continue;
                }
                auto scalar = readScalar(cell, ScalarPlace::TableCell);
                if (!scalar) return scalar.failure();
                values[c] = std::move(*scalar);
            }
            // Attachments follow the row's line in column order, so they can be read only after
            // all of its cells. This also consumes their lines, leaving pos_ at the next row.
            for (size_t c : attached) {
                Value value;
                if (auto status = attachment(columns[c].name, states[c], level, depth, value); !status) return status;
                values[c] = std::move(value);
            }
            // All announced attachments have been read by now, so another line with a leading "."
            // belongs to no "^" cell of this row.
            if (atLevel(level) && lines_[pos_].content[0] == '.') {
                size_t end = 0;
                auto key = readKey(lines_[pos_].content.substr(1), " ", end);
                return fail("orphan_attachment: " + (key ? *key : std::string(lines_[pos_].content)));
            }
            Value row = Value::object();
            size_t first = 0;
            std::string memberName;
            // The first column becomes the member name and is left out of the row itself: with
            // {id,name} the row "a|Ann" gives the member "a" with the object {"name":"Ann"}.
            if (keyed) {
                if (!values[0]) return fail("keyed_map: row missing key column " + columns[0].name);
                if (!values[0]->is_string()) return fail("keyed_map: row is not an object");
                memberName = values[0]->get<std::string>();
                first = 1;
            }
            // Names are charged for each present member, but text only for constants and group
            // values, as other cells take up room in the input themselves. A row with id and the
            // constant unit="kg" costs (2 + 4) + (4 + 4 + 2) = 16.
            size_t cost = 0;
            for (size_t c = first; c < columns.size(); ++c) {
                if (!values[c]) continue;
                cost += columns[c].name.size() + kMemberCost;
                if ((columns[c].constant || columns[c].group) && values[c]->is_string())
                    cost += values[c]->get_ref<const std::string&>().size();
            }
            if (auto status = spend(cost); !status) return status;
            for (size_t c = first; c < columns.size(); ++c) {
                if (values[c]) appendMember(row, columns[c].name, std::move(*values[c]));
            }
            if (keyed) {
                auto& members = static_cast<structured::MemberList&>(out.get_ref<ObjectMembers&>());
                if (!keys.insert(memberName)) return fail("keyed_map: duplicate member key " + memberName);
                members.emplace_back(std::move(memberName), std::move(row));
            } else {
                out.get_ref<Value::array_t&>().push_back(std::move(row));
            }
        }
        return Done{};
    }

    static Outcome<std::vector<std::string>> schemaNames(std::string_view text) {
        std::vector<std::string> names;
        NameSet seen;  // a repeated name would give an object two members of one name
        for (auto piece : splitOutsideQuotes(text, ',')) {
            if (piece.empty()) return fail("invalid field name: " + std::string(text));
            if (piece[0] == '"') {
                size_t end = 0;
                auto name = readQuoted(piece, end);
                if (!name || end != piece.size()) return fail("invalid field name: " + std::string(piece));
                names.push_back(std::move(*name));
            } else {
                names.emplace_back(piece);
            }
            if (!seen.insert(names.back())) return fail("duplicate_field_name: " + names.back());
        }
        return names;
    }

    // Builds one object from a line of bare cells, matched to the names by position. "~" leaves
    // the member out; "^" has no special treatment here, so these rows cannot carry attachments of
    // their own.
    Outcome<Value> schemaRow(std::string_view content, const std::vector<std::string>& names, const std::string& column) {
        auto cells = splitOutsideQuotes(content, '|');
        if (cells.size() != names.size())
            return fail("inline_width_mismatch: " + column + " expected " + std::to_string(names.size()) + ", got " +
                        std::to_string(cells.size()));
        Value object = Value::object();
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] == "~") continue;
            // The names come from an earlier schema and are repeated by each row without being
            // written, so they count against the same budget as in table.
            if (auto status = spend(names[i].size() + kMemberCost); !status) return status.failure();
            auto scalar = readScalar(cells[i], ScalarPlace::TableCell);
            if (!scalar) return scalar.failure();
            appendMember(object, names[i], std::move(*scalar));
        }
        return object;
    }

    // Reads what one "^" cell announced, starting at pos_. A line without a leading "." is a bare
    // row for the object schema; otherwise the line must be ".column form" and name exactly this
    // column. Content below that line stands two levels deeper than the table's rows.
    Status attachment(const std::string& column, ColumnState& state, int level, int depth, Value& out) {
        if (!atLevel(level)) return fail("missing_attachment: " + column);
        std::string_view content = lines_[pos_].content;
        // A known schema does not force the short form: a line that begins with "." is still read
        // as a full attachment.
        if (state.objectSchema && content[0] != '.') {
            ++pos_;
            auto object = schemaRow(content, *state.objectSchema, column);
            if (!object) return object.failure();
            out = std::move(*object);
            return Done{};
        }
        if (content[0] != '.') return fail("missing_attachment: " + column);
        size_t end = 0;
        auto key = readKey(content.substr(1), " ", end);
        if (!key) return key.failure();
        if (*key != column) return fail("missing_attachment: " + column);
        std::string_view form = content.substr(1 + end);
        if (form.empty() || form[0] != ' ') return fail("invalid attachment form: " + std::string(content));
        form.remove_prefix(1);
        ++pos_;
        if (depth + 1 > GcfReader::kMaxDepth) return tooDeep();
        if (form == "{}") {
            out = Value::object();
            return objectBody(out, level + 2, depth + 1);
        }
        if (!form.empty() && form[0] == '=') {
            auto scalar = readScalar(form.substr(1), ScalarPlace::Member);
            if (!scalar) return scalar.failure();
            out = std::move(*scalar);
            return Done{};
        }
        if (form.empty() || form[0] != '[') return fail("invalid attachment form: " + std::string(content));
        auto count = readCount(form);
        if (!count) return count.failure();
        // "[N]" over lines without "@" is the short form of a column whose
        // earlier row gave the element names.
        if (!count->keyed && !count->deferred && count->rest.empty() && count->value > 0 && atLevel(level + 2) &&
            lines_[pos_].content[0] != '@') {
            // The bare rows carry no names, so without an earlier attached table in this column
            // they cannot be understood.
            if (!state.arraySchema) return fail("missing inline schema for field: " + column);
            out = Value::array();
            for (size_t i = 0; i < count->value; ++i) {
                if (auto status = expectLevel(level + 2, count->value, i); !status) return status;
                auto element = schemaRow(lines_[pos_].content, *state.arraySchema, column);
                if (!element) return element.failure();
                ++pos_;
                out.push_back(std::move(*element));
            }
            return Done{};
        }
        // Noted before the section is read: only the rows of a table that is not keyed are sure to
        // be objects whose member names can serve later rows.
        const bool tableForm = !count->keyed && !count->rest.empty() && count->rest[0] == '{';
        if (auto status = section(form, level + 2, depth + 1, out); !status) return status;
        if (tableForm && out.is_array() && !out.empty()) {
            // Collects the names over all rows in order of first appearance, because a row may
            // lack members. Rows with a and c, then a and b, give the order a, c, b, and later
            // bare cells must follow it.
            std::vector<std::string> names;
            std::unordered_set<std::string> seen;
            for (const auto& element : out) {
                for (const auto& member : element.get_ref<const ObjectMembers&>()) {
                    if (seen.insert(member.first).second) names.push_back(member.first);
                }
            }
            state.arraySchema = std::move(names);
        }
        return Done{};
    }

    std::vector<Line> lines_;
    // Index of the next unread line; it only moves forward.
    size_t pos_ = 0;
    std::string_view summary_;           // the summary's entries
    size_t summaryEntries_ = 0;          // how many there are
    std::vector<size_t> deferredCounts_;  // what each deferred section held
    // Lowered by spend for tables and schema rows alike, and not given back when a section ends.
    size_t expansionLeft_ = kExpansionLimit;
};

}  // namespace

// The order matters: settleSummary needs the counts that document collects, so an error in the
// content is reported ahead of a wrong summary. The lines are views into text, which has to stay
// valid during the call.
Outcome<Value> GcfReader::read(std::string_view text) {
    Parser parser;
    if (auto status = parser.load(text); !status) return status.failure();
    auto value = parser.document();
    if (!value) return value;
    if (auto status = parser.settleSummary(); !status) return status.failure();
    return value;
}

}  // namespace tagsmith::gcf
