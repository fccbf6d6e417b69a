/*
 * Turns a JSON value into GCF text by walking it recursively and appending to one string. Each
 * array or object is first classified: inline scalars, a table, a numbered list, a keyed map or
 * plain members. A table is planned over all its rows before its header is printed, because the
 * header carries the constant columns; nested cells then follow their row as attachments, which
 * recurse. Column names and cells are views and pointers into the input, so it must stay alive and
 * unchanged meanwhile. Growth past the limit is thrown as OutputLimit and becomes a failure in
 * write.
 */
#include "gcf/gcf_writer.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "gcf/scalar_text.h"
#include "structured/json_writer.h"

namespace tagsmith::gcf {

namespace {

using structured::isScalar;
using structured::ObjectMembers;
using structured::Value;

// Thrown by checkLimit to unwind the whole recursion at once; write catches it.
struct OutputLimit {};

enum class ArrayShape { Empty, Scalars, Table, List };

// Scalars need every element scalar; a table needs every element to be an object and at least one
// to have a member. So [{}, {}] becomes a list, since a table of it would have no columns, and so
// does the mixed [1, {"a":2}].
ArrayShape shapeOf(const Value::array_t& elements) {
    if (elements.empty()) return ArrayShape::Empty;
    bool scalars = true, objects = true, named = false;
    for (const auto& element : elements) {
        if (!isScalar(element)) scalars = false;
        if (!element.is_object()) objects = false;
        else if (!element.empty()) named = true;
        // With both flags down the answer can only be List, so the rest need not be looked at.
        if (!scalars && !objects) break;
    }
    if (scalars) return ArrayShape::Scalars;
    if (objects && named) return ArrayShape::Table;
    return ArrayShape::List;
}

// Column names in first-seen order with a lookup that stays fast for wide tables.
class Columns {
public:
    size_t size() const { return names_.size(); }
    std::string_view operator[](size_t i) const { return names_[i]; }
    const std::vector<std::string_view>& names() const { return names_; }

    // Gives SIZE_MAX for an unknown name. An empty index_ means there are still few names and a
    // linear scan does.
    size_t find(std::string_view name) const {
        if (index_.empty()) {
            for (size_t i = 0; i < names_.size(); ++i) {
                if (names_[i] == name) return i;
            }
            return SIZE_MAX;
        }
        auto found = index_.find(name);
        return found == index_.end() ? SIZE_MAX : found->second;
    }

    // A name already present keeps its first position, which is what makes the order first-seen.
    size_t add(std::string_view name) {
        size_t existing = find(name);
        if (existing != SIZE_MAX) return existing;
        names_.push_back(name);
        if (!index_.empty()) {
            index_.emplace(name, names_.size() - 1);
        } else if (names_.size() > 16) {
            // The 17th name triggers the index, which must then take in the earlier 16 as well,
            // because find stops scanning names_ once index_ is filled.
            for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
        }
        return names_.size() - 1;
    }

private:
    // Views into the input's member names; nothing is copied, so a Columns must not outlive the
    // value it was built from.
    std::vector<std::string_view> names_;
    std::unordered_map<std::string_view, size_t> index_;
};

// Every element must be an object. Rows {a,b} and {c,a} give the columns a, b, c.
void unionOfNames(const Value::array_t& objects, Columns& columns) {
    for (const auto& object : objects) {
        for (const auto& member : object.get_ref<const ObjectMembers&>()) columns.add(member.first);
    }
}

// A keyed map is an object of at least two objects written as a table of its members.
bool qualifiesAsKeyedMap(const Value& object, Columns& columns) {
    // Also fills columns, which the caller passes in empty and hands on to keyedMap when the
    // answer is true. On false they may be partly useful names but are not used.
    const auto& members = object.get_ref<const ObjectMembers&>();
    if (members.size() < 2) return false;
    for (const auto& member : members) {
        if (!member.second.is_object()) return false;
    }
    // A second loop, so that names are collected only once every member is known to be an object.
    for (const auto& member : members) {
        for (const auto& inner : member.second.get_ref<const ObjectMembers&>()) columns.add(inner.first);
    }
    if (columns.size() == 0) return false;
    // One name without ">" is enough; if all of them contain it, the object is written as plain
    // members.
    for (auto name : columns.names()) {
        if (name.find('>') == std::string_view::npos) return true;
    }
    return false;
}

// Underscores go in front until the name is free: with value columns key and _key the key column
// becomes __key.
std::string keyColumnName(const Columns& columns) {
    std::string name = "key";
    while (columns.find(name) != SIZE_MAX) name.insert(name.begin(), '_');
    return name;
}

// True for an empty object as well.
bool onlyScalarMembers(const Value& object) {
    for (const auto& member : object.get_ref<const ObjectMembers&>()) {
        if (!isScalar(member.second)) return false;
    }
    return true;
}

// Order counts: {a,b} and {b,a} differ. Rows under an object schema are printed in the first row's
// order, so a row with another order would lose its own.
bool sameNamesInOrder(const Value& a, const Value& b) {
    const auto& x = static_cast<const structured::MemberList&>(a.get_ref<const ObjectMembers&>());
    const auto& y = static_cast<const structured::MemberList&>(b.get_ref<const ObjectMembers&>());
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first) return false;
    }
    return true;
}

// What the analysis of one table column found.
struct ColumnPlan {
    // The value stands once in the header as name=value and the column is left out of the rows.
    bool constant = false;
    const Value* objectSchema = nullptr;   // first row's object: its names are the inline schema
    std::vector<std::string_view> arraySchema;  // union of names of every row's array
    bool hasArraySchema = false;
};

// Serves one document: document fills out_, then take moves it away.
class Writer {
public:
    explicit Writer(size_t limit) : limit_(limit) {}

    std::string take() { return std::move(out_); }

    void document(const Value& value) {
        out_ += "GCF profile=generic\n";
        if (isScalar(value)) {
            // A scalar root is a single line such as =5 after the profile line.
            out_ += '=';
            appendScalar(out_, value);
            out_ += '\n';
            return;
        }
        if (value.is_array()) {
            // A root array has no name, so the bracket follows the marks directly.
            out_ += "## ";
            arrayAfterPrefix(value, 0, true);
            return;
        }
        Columns columns;
        if (qualifiesAsKeyedMap(value, columns)) {
            out_ += "## ";
            keyedMap(value, columns, 0);
            return;
        }
        // An empty root object ends up here and adds nothing after the profile line.
        members(value, 0);
    }

private:
    // Runs after whole rows, members and items, so the text can overshoot by one of them before
    // this throws. The exact test is the last one in write.
    void checkLimit() {
        if (out_.size() > limit_) throw OutputLimit{};
    }

    void indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }

    // "[N]: a,b" and the line end.
    void scalarList(const Value::array_t& elements) {
        out_ += '[';
        out_ += std::to_string(elements.size());
        out_ += "]: ";
        bool first = true;
        for (const auto& element : elements) {
            if (!first) out_ += ',';
            first = false;
            appendScalar(out_, element);
        }
        out_ += '\n';
    }

    // An array after its prefix (already written): "[0]", "[N]: a,b", a
    // table or a list; rows and items go to rowLevel.
    void arrayAfterPrefix(const Value& array, int rowLevel, bool constantsAllowed) {
        // Constants are allowed for the root and for named members, but not for list items or
        // attachments.
        const auto& elements = array.get_ref<const Value::array_t&>();
        switch (shapeOf(elements)) {
        case ArrayShape::Empty: out_ += "[0]\n"; break;
        case ArrayShape::Scalars: scalarList(elements); break;
        case ArrayShape::Table: {
            Columns columns;
            unionOfNames(elements, columns);
            std::vector<const Value*> rows;
            rows.reserve(elements.size());
            for (const auto& element : elements) rows.push_back(&element);
            table(rows, nullptr, columns, std::string(), rowLevel, constantsAllowed);
            break;
        }
        case ArrayShape::List: list(elements, rowLevel); break;
        }
        checkLimit();
    }

    // keys and rows run in parallel: keys[i] is the member name of the object in rows[i]. Constant
    // columns are switched off for keyed maps.
    void keyedMap(const Value& object, const Columns& valueColumns, int rowLevel) {
        const auto& members = object.get_ref<const ObjectMembers&>();
        std::vector<const Value*> rows;
        std::vector<std::string_view> keys;
        rows.reserve(members.size());
        keys.reserve(members.size());
        for (const auto& member : members) {
            keys.push_back(member.first);
            rows.push_back(&member.second);
        }
        table(rows, &keys, valueColumns, keyColumnName(valueColumns), rowLevel, false);
    }

    void members(const Value& object, int level) {
        for (const auto& [name, value] : object.get_ref<const ObjectMembers&>()) {
            member(name, value, level);
            checkLimit();
        }
    }

    void member(std::string_view name, const Value& value, int level) {
        indent(level);
        if (isScalar(value)) {
            appendKey(out_, name);
            out_ += '=';
            appendScalar(out_, value);
            out_ += '\n';
            return;
        }
        if (value.is_array()) {
            const auto& elements = value.get_ref<const Value::array_t&>();
            // Scalar arrays stay on one line without the leading marks, as in sizes[3]: 1,2,3; the
            // other shapes need a heading because rows or items follow.
            if (shapeOf(elements) == ArrayShape::Scalars) {
                appendKey(out_, name);
                scalarList(elements);
                return;
            }
            out_ += "## ";
            appendKey(out_, name);
            out_ += ' ';
            arrayAfterPrefix(value, level, true);
            return;
        }
        // Filled by the test below and reused for the map, so the names are gathered once.
        Columns columns;
        out_ += "## ";
        appendKey(out_, name);
        if (qualifiesAsKeyedMap(value, columns)) {
            out_ += ' ';
            keyedMap(value, columns, level);
            return;
        }
        out_ += '\n';
        // A plain object is its heading line with the members one level deeper; an empty one is
        // the heading alone.
        members(value, level + 1);
    }

    // Items carry their index. [1, [2,3], {"a":4}] gives the lines [3], then @0 =1, then @1 [2]:
    // 2,3, then @2 {} with a=4 indented below it.
    void list(const Value::array_t& elements, int level) {
        out_ += '[';
        out_ += std::to_string(elements.size());
        out_ += "]\n";
        for (size_t i = 0; i < elements.size(); ++i) {
            const Value& element = elements[i];
            indent(level);
            out_ += '@';
            out_ += std::to_string(i);
            out_ += ' ';
            if (isScalar(element)) {
                out_ += '=';
                appendScalar(out_, element);
                out_ += '\n';
            } else if (element.is_array()) {
                arrayAfterPrefix(element, level + 1, false);
            } else {
                Columns columns;
                if (qualifiesAsKeyedMap(element, columns)) {
                    keyedMap(element, columns, level + 1);
                } else {
                    out_ += "{}\n";
                    members(element, level + 1);
                }
            }
            checkLimit();
        }
    }

    // Fills cells (one per column, null when absent) from a row object.
    static void spread(const Value& row, const Columns& columns, size_t offset, std::vector<const Value*>& cells) {
        // Every member name must already be in columns, since the result of find is used as an
        // index unchecked; this holds because the columns are the union over these same rows. The
        // caller clears cells first, so absent members stay null.
        for (const auto& member : row.get_ref<const ObjectMembers&>()) {
            cells[offset + columns.find(member.first)] = &member.second;
        }
    }

    // One pass over the rows decides how each column is written. Each column starts as a candidate
    // for a constant, an object schema and an array schema, and rows can only strike candidates
    // out.
    std::vector<ColumnPlan> planColumns(const std::vector<const Value*>& rows, const Columns& columns,
                                        bool constantsAllowed) {
        const size_t count = columns.size();
        std::vector<ColumnPlan> plans(count);
        std::vector<const Value*> firstValue(count, nullptr);
        std::vector<size_t> present(count, 0);
        std::vector<bool> constantCandidate(count, true), objectCandidate(count, true), arrayCandidate(count, true);
        std::vector<std::string> constantText(count);
        std::vector<Columns> arrayUnion(count);
        std::vector<const Value*> cells(count, nullptr);
        std::string scratch;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::fill(cells.begin(), cells.end(), nullptr);
            spread(*rows[r], columns, 0, cells);
            for (size_t c = 0; c < count; ++c) {
                const Value* v = cells[c];
                if (r == 0) {
                    firstValue[c] = v;
                    // The first row alone can qualify a column for an object schema: an object of
                    // three or more members, all scalar. If that cell is missing or null, later
                    // rows cannot bring the schema back.
                    objectCandidate[c] = v && v->is_object() && v->size() > 2 && onlyScalarMembers(*v);
                    arrayCandidate[c] = v && v->is_array();
                }
                if (v) ++present[c];
                if (constantsAllowed && constantCandidate[c]) {
                    // A missing or nested cell rules out a constant, because the header value
                    // would otherwise be given to a row that lacks it.
                    if (!v || !isScalar(*v)) {
                        constantCandidate[c] = false;
                    } else {
                        scratch.clear();
                        // Compares the printed text, not the values: 1 and 1.0 both print as 1 and
                        // count as equal, while the string "1" prints with quotes and differs.
                        appendConstant(scratch, *v);
                        if (r == 0) constantText[c] = scratch;
                        else if (scratch != constantText[c]) constantCandidate[c] = false;
                    }
                }
                // Null and missing cells print as - and ~ without an attachment, so they do not
                // spoil a schema.
                const bool nothing = !v || v->is_null();
                if (objectCandidate[c] && r > 0 && !nothing) {
                    if (!v->is_object() || !sameNamesInOrder(*v, *firstValue[c]) || !onlyScalarMembers(*v))
                        objectCandidate[c] = false;
                }
                if (arrayCandidate[c] && !nothing) {
                    // Row 0 is tested here too, as above it was only known to be an array.
                    if (!arrayOfScalarObjects(*v)) {
                        arrayCandidate[c] = false;
                    } else {
                        Columns names;
                        // The union must match row 0's in names and order. [{a},{b}] and [{a,b}]
                        // both give a, b and so can share a schema.
                        unionOfNames(v->get_ref<const Value::array_t&>(), names);
                        if (r == 0) {
                            arrayUnion[c] = std::move(names);
                            // An array of only empty objects offers no names to share.
                            if (arrayUnion[c].size() == 0) arrayCandidate[c] = false;
                        } else if (names.names() != arrayUnion[c].names()) {
                            arrayCandidate[c] = false;
                        }
                    }
                }
            }
        }
        size_t constants = 0;
        for (size_t c = 0; c < count; ++c) {
            // A single row gains nothing from a constant, so at least two are required.
            plans[c].constant = constantsAllowed && rows.size() > 1 && constantCandidate[c] && present[c] == rows.size();
            if (plans[c].constant) ++constants;
            if (objectCandidate[c]) plans[c].objectSchema = firstValue[c];
            if (arrayCandidate[c]) {
                plans[c].hasArraySchema = true;
                plans[c].arraySchema = arrayUnion[c].names();
            }
        }
        // Keeps one column in the rows so that they are not blank. Two rows of {a:1,b:2} print as
        // [2]{a=1,b} and then 2 and 2.
        if (count > 0 && constants == count) plans[count - 1].constant = false;
        return plans;
    }

    // An empty array fails, so one such cell in any row drops the array schema of its column.
    static bool arrayOfScalarObjects(const Value& v) {
        if (!v.is_array() || v.empty()) return false;
        for (const auto& element : v.get_ref<const Value::array_t&>()) {
            if (!element.is_object() || !onlyScalarMembers(element)) return false;
        }
        return true;
    }

    // A table after its prefix. `keys` makes it a keyed map: its key column
    // (named keyName) comes first and holds the member names.
    void table(const std::vector<const Value*>& rows, const std::vector<std::string_view>* keys,
               const Columns& valueColumns, const std::string& keyName, int rowLevel, bool constantsAllowed) {
        const bool keyed = keys != nullptr;
        // Must come before the header, which prints the constants found here.
        std::vector<ColumnPlan> plans = planColumns(rows, valueColumns, constantsAllowed && !keyed);
        out_ += '[';
        out_ += std::to_string(rows.size());
        out_ += keyed ? ":]{" : "]{";
        bool firstDeclaration = true;
        if (keyed) {
            appendKey(out_, keyName);
            firstDeclaration = false;
        }
        std::vector<const Value*> cells(valueColumns.size(), nullptr);
        // Row 0 supplies the constant values; a constant column is present in every row, so its
        // cell here is not null.
        if (!rows.empty()) spread(*rows[0], valueColumns, 0, cells);
        for (size_t c = 0; c < valueColumns.size(); ++c) {
            if (!firstDeclaration) out_ += ',';
            firstDeclaration = false;
            appendKey(out_, valueColumns[c]);
            if (plans[c].constant) {
                out_ += '=';
                // Not appendScalar, because a bare } inside the value would look like the end of
                // the header.
                appendConstant(out_, *cells[c]);
            }
        }
        out_ += "}\n";
        std::vector<size_t> perRow;  // the columns written in every row
        for (size_t c = 0; c < valueColumns.size(); ++c) {
            if (!plans[c].constant) perRow.push_back(c);
        }
        std::vector<size_t> attachedColumns;
        // Built apart from out_, since the @ prefix in front of it depends on whether a later cell
        // turns out to be nested.
        std::string rowText;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::fill(cells.begin(), cells.end(), nullptr);
            spread(*rows[r], valueColumns, 0, cells);
            rowText.clear();
            attachedColumns.clear();
            if (keyed) appendString(rowText, (*keys)[r]);
            for (size_t i = 0; i < perRow.size(); ++i) {
                // In a keyed map the key already stands in front of the first cell, so that cell
                // needs a separator too.
                if (keyed || i > 0) rowText += '|';
                const size_t column = perRow[i];
                const Value* v = cells[column];
                if (!v) {
                    // Absent is ~ while a JSON null goes through appendScalar as -, which keeps
                    // the two apart.
                    rowText += '~';
                } else if (isScalar(*v)) {
                    appendScalar(rowText, *v);
                } else {
                    attachedColumns.push_back(column);
                    // Row 0 spells out the member names, as in ^{x,y,z}; later rows write a bare ^
                    // and rely on them.
                    if (r == 0 && plans[column].objectSchema) {
                        rowText += "^{";
                        bool firstName = true;
                        for (const auto& member : v->get_ref<const ObjectMembers&>()) {
                            if (!firstName) rowText += ',';
                            firstName = false;
                            appendKey(rowText, member.first);
                        }
                        rowText += '}';
                    } else {
                        rowText += '^';
                    }
                }
            }
            indent(rowLevel);
            if (!attachedColumns.empty()) {
                out_ += '@';
                out_ += std::to_string(r);
                out_ += ' ';
            }
            out_ += rowText;
            out_ += '\n';
            // Attachments come in the order of their markers in the row, and cells still points at
            // this row's values.
            for (size_t column : attachedColumns) attachment(valueColumns[column], *cells[column], plans[column], r, rowLevel);
            checkLimit();
        }
    }

    // Values come in the order of names, not of the object, and a name the object lacks becomes ~.
    // Members outside names would not be printed, so names has to cover the object.
    void schemaLine(const Value& object, const std::vector<std::string_view>& names) {
        bool first = true;
        for (auto name : names) {
            if (!first) out_ += '|';
            first = false;
            auto found = object.find(std::string(name));
            if (found == object.end()) out_ += '~';
            else appendScalar(out_, *found);
        }
        out_ += '\n';
    }

    void attachment(std::string_view key, const Value& value, const ColumnPlan& plan, size_t row, int level) {
        indent(level);
        // With an object schema the line holds values only, such as 1|2|3 under ^{x,y,z}; neither
        // the key nor the names are repeated.
        if (plan.objectSchema) {
            std::vector<std::string_view> names;
            for (const auto& member : plan.objectSchema->get_ref<const ObjectMembers&>()) names.push_back(member.first);
            schemaLine(value, names);
            return;
        }
        out_ += '.';
        appendKey(out_, key);
        out_ += ' ';
        if (value.is_object()) {
            Columns columns;
            if (qualifiesAsKeyedMap(value, columns)) {
                keyedMap(value, columns, level + 2);
            } else {
                out_ += "{}\n";
                members(value, level + 2);
            }
            return;
        }
        const auto& elements = value.get_ref<const Value::array_t&>();
        // Row 0 takes the full path below and prints the table header; later rows give just the
        // count and the values in that header's column order.
        if (plan.hasArraySchema && row > 0) {
            out_ += '[';
            out_ += std::to_string(elements.size());
            out_ += "]\n";
            for (const auto& element : elements) {
                indent(level + 2);
                schemaLine(element, plan.arraySchema);
            }
            return;
        }
        // No constants here: later rows rely on this header for a shared array schema, and a value
        // fixed in row 0 need not hold for them.
        arrayAfterPrefix(value, level + 2, false);
    }

    std::string out_;
    size_t limit_;
};

// Every number is checked before anything is written, in document order.
const Value* firstUnwritableNumber(const Value& value, int depth = 0) {
    // Only unsigned values can pass the signed range: 9223372036854775807 is accepted and
    // 9223372036854775808 is returned. The result points into the value, and null means nothing
    // was found.
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? &value : nullptr;
    }
    if (value.is_array()) {
        for (const auto& element : value.get_ref<const Value::array_t&>()) {
            if (const Value* bad = firstUnwritableNumber(element, depth + 1)) return bad;
        }
    } else if (value.is_object()) {
        for (const auto& member : value.get_ref<const ObjectMembers&>()) {
            if (const Value* bad = firstUnwritableNumber(member.second, depth + 1)) return bad;
        }
    }
    return nullptr;
}

}  // namespace

Outcome<std::string> GcfWriter::write(const structured::Value& value, size_t limit) {
    // Tested before the limit, so a value that breaks both rules reports the number.
    if (const Value* bad = firstUnwritableNumber(value)) return fail(outOfRangeMessage(structured::compactJson(*bad)));
    Writer writer(limit);
    try {
        writer.document(value);
    } catch (const OutputLimit&) {
        return fail(kOutputLimitText);
    }
    std::string text = writer.take();
    // Catches what the checks along the way do not, such as a long scalar root. Text of exactly
    // limit bytes passes.
    if (text.size() > limit) return fail(kOutputLimitText);
    return text;
}

}  // namespace tagsmith::gcf
