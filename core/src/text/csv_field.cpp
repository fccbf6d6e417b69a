/*
 * Turns text into CSV fields in two styles, sizing each field first and then writing it into a
 * buffer the caller supplies. The general path cleans the text, guards formulas, and quotes only
 * when a comma, quote or line break is present; the ad path does no cleaning and always quotes.
 * The sizing and writing entries report refusal as the largest 64-bit value, which the string
 * functions turn into exceptions.
 */
#include "text/csv_field.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/view_check.h"
#include "settings/setting_text.h"
#include "zarn/text.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kRefused = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kSignedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// Counted in fixed blocks so the compiler can vectorise the comparison.
uint64_t countQuotes(const char* text, uint64_t length) noexcept {
    uint64_t quotes = 0;
    uint64_t i = 0;
    // Written as a subtraction because `i` never passes `length`, whereas `i + 32` could wrap for
    // a huge length.
    for (; length - i >= 32; i += 32) {
        unsigned block = 0;
        for (int k = 0; k < 32; ++k) block += text[i + k] == '"';
        quotes += block;
    }
    for (; i < length; ++i) quotes += text[i] == '"';
    return quotes;
}

bool needsQuoting(const char* text, uint64_t length) noexcept {
    for (uint64_t i = 0; i < length; ++i) {
        char byte = text[i];
        if (byte == '\n' || byte == '\r' || byte == '"' || byte == ',') return true;
    }
    return false;
}

// length + extra, or -1 when the sum leaves the signed 64-bit range.
uint64_t sizedAs(uint64_t length, uint64_t extra) noexcept {
    // Comparing this way keeps the sum from overflowing, but it relies on `length` being at most
    // kSignedMax; otherwise the subtraction wraps.
    if (extra > kSignedMax - length) return kRefused;
    return length + extra;
}

// Counts tab and carriage return as well, unlike zarn_lib_csv_formula_guard, and is applied to the
// very first byte without skipping spaces.
bool isAdFormulaStart(char byte) noexcept {
    return byte == '\t' || byte == '\r' || byte == '+' || byte == '-' || byte == '=' || byte == '@';
}

// Writes quote, optional apostrophe, text with doubled quotes, quote.
uint64_t writeQuoted(const char* text, uint64_t length, bool apostrophe, char* out) noexcept {
    char* p = out;
    *p++ = '"';
    if (apostrophe) *p++ = '\'';
    for (uint64_t i = 0; i < length; ++i) {
        if (text[i] == '"') *p++ = '"';
        *p++ = text[i];
    }
    *p++ = '"';
    return static_cast<uint64_t>(p - out);
}

// A larger buffer than needed is fine, but it must not overlap the text: the output runs ahead of
// the input and would overwrite bytes still to be read.
bool outputUsable(const char* out, uint64_t capacity, uint64_t size, const char* text, uint64_t length) noexcept {
    return capacity <= kSignedMax && capacity >= size && viewWellFormed(out, capacity) &&
           !viewsOverlap(out, capacity, text, length);
}

}  // namespace

extern "C" uint64_t zarn_lib_csv_quoted_size(const char* text, uint64_t length) noexcept {
    if (!viewWellFormed(text, length)) return kRefused;
    if (!needsQuoting(text, length)) return length;
    uint64_t quotes = countQuotes(text, length);
    if (quotes > kSignedMax - 2) return kRefused;
    // Two enclosing quotes plus one more for each inner quote: a"b has length 3 and one quote, so
    // it needs 3 + 1 + 2 = 6 bytes.
    return sizedAs(length, quotes + 2);
}

extern "C" uint64_t zarn_lib_csv_quote(const char* text, uint64_t length, char* out, uint64_t capacity) noexcept {
    uint64_t size = zarn_lib_csv_quoted_size(text, length);
    if (size == kRefused) return kRefused;
    // An empty field needs no buffer, so this comes before the checks on `out`.
    if (capacity == 0 && size == 0) return 0;
    if (!outputUsable(out, capacity, size, text, length)) return kRefused;
    // Quoting adds at least two bytes, so an equal size means the text goes out unchanged.
    if (size == length) {
        std::memcpy(out, text, length);
        return size;
    }
    return writeQuoted(text, length, false, out);
}

// Returns 2 for a refused range, 1 when the first byte after leading spaces is a formula sign, and
// 0 otherwise, also for empty or all-space text.
extern "C" int zarn_lib_csv_formula_guard(const char* text, uint64_t length) noexcept {
    if (!viewWellFormed(text, length)) return 2;
    uint64_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    if (i == length) return 0;
    char byte = text[i];
    return (byte == '+' || byte == '-' || byte == '=' || byte == '@') ? 1 : 0;
}

// A null `out` with zero capacity asks for the size alone. The text =1 needs 2 + 2 + 1 = 5 bytes
// and is written as "'=1".
extern "C" uint64_t zarn_lib_csv_encode_ad_field(const char* text, uint64_t length, char* out,
                                                 uint64_t capacity) noexcept {
    if (!viewWellFormed(text, length)) return kRefused;
    const bool apostrophe = length > 0 && isAdFormulaStart(text[0]);
    uint64_t quotes = countQuotes(text, length);
    if (quotes > kSignedMax - 3) return kRefused;
    uint64_t size = sizedAs(length, quotes + 2 + (apostrophe ? 1 : 0));
    if (size == kRefused) return kRefused;
    if (out == nullptr) return capacity == 0 ? size : kRefused;
    if (!outputUsable(out, capacity, size, text, length)) return kRefused;
    return writeQuoted(text, length, apostrophe, out);
}

namespace zarn::core {

std::string cleanCsvText(std::string text) { return cleanSettingText(std::move(text)); }

std::string guardCsvFormula(std::string text) {
    int guard = zarn_lib_csv_formula_guard(text.data(), text.size());
    if (guard == 2) throw std::length_error("CSV formula admission rejected the byte range");
    if (guard == 1) text.insert(text.begin(), '\'');
    return text;
}

std::string encodeCsvField(std::string text) {
    // The guard runs on the cleaned text, and both run before sizing so that an added apostrophe
    // is counted.
    text = guardCsvFormula(cleanCsvText(std::move(text)));
    uint64_t size = zarn_lib_csv_quoted_size(text.data(), text.size());
    if (size == kRefused) throw std::length_error("CSV sizing rejected the byte range");
    if (size == text.size()) return text;
    std::string out(size, '\0');
    if (zarn_lib_csv_quote(text.data(), text.size(), out.data(), out.size()) != size)
        throw std::runtime_error("CSV encoding failed");
    return out;
}

std::string encodeAdCsvField(const std::string& text) {
    uint64_t size = zarn_lib_csv_encode_ad_field(text.data(), text.size(), nullptr, 0);
    if (size == kRefused) throw std::length_error("Ad CSV encoding rejected the byte range");
    std::string out(size, '\0');
    if (zarn_lib_csv_encode_ad_field(text.data(), text.size(), out.data(), out.size()) != size)
        throw std::runtime_error("Ad CSV encoding failed");
    return out;
}

}  // namespace zarn::core
