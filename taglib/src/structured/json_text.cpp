/*
 * Appends JSON straight to one string while a stack of flags, one per open container, decides
 * where commas go. The caller keeps the structure valid: each begin needs its end, and in an
 * object each value follows its key.
 */
#include "structured/json_text.h"

#include <charconv>

#include "structured/json_writer.h"

namespace tagsmith::structured {

void JsonText::separate() {
    // A value after its key takes no comma; the key has already placed it. In `{"a":1,"b":2}` the
    // comma comes from key("b").
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonText& JsonText::open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
    return *this;
}

JsonText& JsonText::close(char bracket) {
    out_ += bracket;
    // Needs an open container, as popping an empty stack is undefined.
    first_.pop_back();
    return *this;
}

JsonText& JsonText::key(std::string_view name) {
    separate();
    appendJsonString(out_, name, InvalidUtf8::Replace);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonText& JsonText::string(std::string_view text) {
    separate();
    appendJsonString(out_, text, InvalidUtf8::Replace);
    return *this;
}

JsonText& JsonText::number(uint64_t value) {
    separate();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
}

JsonText& JsonText::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonText& JsonText::raw(std::string_view json) {
    separate();
    out_.append(json);
    return *this;
}

}  // namespace tagsmith::structured
