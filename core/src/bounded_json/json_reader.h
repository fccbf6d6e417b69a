// A strict JSON reader over one bounded document: validates values without
// building a tree, so callers can pick out single members by their byte
// ranges. Limits: 1 MiB of input, nesting depth 32 (the top-level object is
// depth 0). It never allocates and never reads outside the given bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarn/admission.h"

namespace zarn::core {

inline constexpr uint64_t kJsonDocumentLimit = 1048576;
inline constexpr uint32_t kJsonDepthLimit = 32;

// One member of the top-level object as the reader meets it: the name's
// token (quotes included) and the value's token.
struct JsonMemberTokens {
    uint64_t nameOffset = 0;
    uint64_t nameLength = 0;
    uint64_t valueOffset = 0;
    uint64_t valueLength = 0;
};

class JsonMemberVisitor {
public:
    virtual void member(const JsonMemberTokens& tokens) noexcept = 0;

protected:
    ~JsonMemberVisitor() = default;
};

class JsonReader {
public:
    JsonReader(const char* data, uint64_t length) noexcept : data_(data), length_(length) {}

    // Reads white space, one object and white space to the end, telling the
    // visitor each top-level member in document order. The bytes must
    // already be known to be UTF-8. `trailingReason` is the reason given
    // when bytes follow the object; the reader of whole documents reports
    // every failure as invalid content.
    AdmissionResult readTopLevelObject(JsonMemberVisitor& visitor, uint32_t trailingReason) noexcept;

private:
    bool value(uint32_t depth) noexcept;
    bool object(uint32_t depth, JsonMemberVisitor* visitor) noexcept;
    bool array(uint32_t depth) noexcept;
    bool string() noexcept;
    bool number() noexcept;
    bool literal(std::string_view word) noexcept;
    void skipWhiteSpace() noexcept;
    bool fail() noexcept;
    bool tooDeep(uint32_t depth) noexcept;

    const char* data_;
    uint64_t length_;
    uint64_t pos_ = 0;
    AdmissionResult failure_{ZARN_REASON_ACCEPTED, 0, 0, 0};
};

// Decodes one string token (from its opening quote) by the strict string
// rule, handing each decoded byte run to `sink`. Answers the position just
// after the closing quote, or sets `failure` (reason 10 at the position
// where decoding stopped) and answers 0. The bytes must be UTF-8.
class JsonStringSink {
public:
    virtual void append(const char* bytes, uint64_t count) noexcept = 0;

protected:
    ~JsonStringSink() = default;
};
uint64_t decodeJsonStringAt(const char* data, uint64_t length, uint64_t start, JsonStringSink& sink,
                            AdmissionResult& failure) noexcept;

// Newly allocated bytes of a token that is exactly one string; nothing for
// anything else (including tokens shorter than two bytes).
bool decodeJsonStringToken(std::string_view token, std::string& decoded);

}  // namespace zarn::core
