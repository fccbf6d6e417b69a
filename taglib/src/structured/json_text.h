// Compact JSON text written directly, for documents built often enough
// that a value tree per call costs more than the work it describes.
// Strings that are not valid UTF-8 get U+FFFD, as compactJson's Replace does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagsmith::structured {

class JsonText {
public:
    JsonText& begin_object() { return open('{'); }
    JsonText& end_object() { return close('}'); }
    JsonText& begin_array() { return open('['); }
    JsonText& end_array() { return close(']'); }
    JsonText& key(std::string_view name);
    JsonText& string(std::string_view text);
    JsonText& number(uint64_t value);
    JsonText& boolean(bool value);
    // An already compact JSON value.
    JsonText& raw(std::string_view json);

    std::string take() { return std::move(out_); }

private:
    JsonText& open(char bracket);
    JsonText& close(char bracket);
    void separate();

    std::string out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace tagsmith::structured
