/*
 * Decodes a request by checking its size and UTF-8 first, then choosing a reader by the first
 * three bytes after white space. Text that begins with GCF has its header line vetted, is read,
 * and is measured again as compact JSON; other text goes to the JSON reader.
 */
#include "request/structured_input.h"

#include "gcf/gcf_reader.h"
#include "structured/json_writer.h"
#include "structured/utf8_check.h"
#include "unicode/code_points.h"

namespace tagsmith::request {

namespace {

// Unicode White_Space at the start of a valid UTF-8 text.
size_t leadingWhiteSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t next = i;
        if (!unicode::isWhiteSpace(unicode::nextCodePoint(text, next))) break;
        i = next;
    }
    return i;
}

// Looks at the first line only: its first word must be exactly GCF, profile=generic must follow
// somewhere, and a word that starts with an incremental key refuses it. So "GCF profile=generic"
// passes, while "GCF profile=generic delta=x" and "GCFX profile=generic" do not.
bool completeGenericSnapshot(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool firstWord = true, generic = false;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\v' || line[i] == '\f' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\v' && line[end] != '\f' &&
               line[end] != '\r')
            ++end;
        std::string_view word = line.substr(i, end - i);
        i = end;
        if (firstWord) {
            if (word != "GCF") return false;
            firstWord = false;
            continue;
        }
        if (word == "profile=generic") generic = true;
        for (std::string_view incremental : {"delta=", "unchanged=", "session=", "base_root=", "new_root="}) {
            if (word.substr(0, incremental.size()) == incremental) return false;
        }
    }
    return !firstWord && generic;
}

}  // namespace

Outcome<structured::Value> decodeStructuredInput(std::string_view bytes, size_t limit, structured::JsonTarget target) {
    if (bytes.size() > limit) return fail("Structured input exceeds byte limit");
    // Must come before the white space skip, which decodes code points and expects valid UTF-8.
    if (auto problem = structured::utf8Problem(bytes)) return fail(*problem);
    std::string_view text = bytes.substr(leadingWhiteSpace(bytes));
    if (text.size() >= 3 && text.substr(0, 3) == "GCF") {
        if (!completeGenericSnapshot(text)) return fail("Expected a complete generic GCF snapshot");
        auto value = gcf::GcfReader::read(text);
        if (!value) return value.failure();
        std::string json = structured::compactJson(*value);
        if (json.size() > limit) return fail("Decoded input exceeds byte limit");
        // The JSON reader names a wrong kind for the object target, with its position.
        if (target == structured::JsonTarget::Object && !value->is_object()) return structured::JsonReader::read(json, target);
        return value;
    }
    // The reader gets the untrimmed bytes, so positions it reports count from the start of the
    // request.
    return structured::JsonReader::read(bytes, target);
}

}  // namespace tagsmith::request
