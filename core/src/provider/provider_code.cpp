/*
 * Normalizes provider codes and separates a provider bracket from a text, leaving the code and
 * bracket rules to the tagsmith library. The two C entries check sizes, pointers and UTF-8 before
 * they call the library, and both deliver the code through writeCode. The two zarn::core functions
 * call these entries with small local buffers, record a refusal as a boundary rejection and return
 * an empty value for it. They throw if a reported length does not fit the buffer or the text.
 */
#include "provider/provider_code.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "provider/ruzazid_provider_catalog.h"
#include "providers/provider_codes.h"
#include "text/unicode_white_space.h"
#include "text/utf8.h"
#include "zarn/provider.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kTextLimit = 32768;
constexpr uint64_t kCatalogCodeLimit = 1024;
// Buffer size of the two C++ wrappers. A longer code is refused by writeCode as too large for the
// output, so the wrappers then return an empty value.
constexpr size_t kCodeCapacity = 3;

// Reason 0 when the view is at most 32768 bytes of UTF-8.
AdmissionResult checkText(const char* text, uint64_t length) noexcept {
    // The length comes first, so an oversized text is refused without its bytes being read.
    if (length > kTextLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kTextLimit, length);
    if (!viewWellFormed(text, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    if (!isValidUtf8(text, length)) return refused(ZARN_REASON_INVALID_CONTENT);
    return admitted();
}

// Writes the code with a to z raised to upper case and other bytes unchanged, without a
// terminating zero. An empty candidate sets the length to 0 and ignores the buffer, which may then
// be null. The buffer must not overlap the text, or writing would alter the caller's input.
AdmissionResult writeCode(std::string_view candidate, char* code, uint64_t capacity, uint64_t* codeLength,
                          const char* text, uint64_t length) noexcept {
    if (!candidate.empty()) {
        // Tested before the pointer, so a caller with too little room learns the size needed:
        // three bytes for a capacity of 2 gives a refusal carrying 3 and 2.
        if (capacity < candidate.size()) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, candidate.size(), capacity);
        if (code == nullptr || !viewWellFormed(code, capacity) || viewsOverlap(code, capacity, text, length))
            return refused(ZARN_REASON_INVALID_VIEW);
        for (size_t i = 0; i < candidate.size(); ++i) {
            char byte = candidate[i];
            code[i] = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
        }
    }
    *codeLength = candidate.size();
    return admitted();
}

}  // namespace

extern "C" AdmissionResult zarn_lib_provider_code_normalize(const char* text, uint64_t length, char* code,
                                                            uint64_t capacity, uint64_t* codeLength) noexcept {
    AdmissionResult checked = checkText(text, length);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;
    if (!slotWellFormed(codeLength)) return refused(ZARN_REASON_INVALID_VIEW);
    const std::optional<std::string> normalized = tagsmith::providers::normalize_code(std::string_view(text, length));
    // Text that yields no code is still accepted, with length 0. The temporary string lives until
    // this full expression ends, so the view that writeCode receives stays valid.
    return writeCode(normalized.value_or(std::string()), code, capacity, codeLength, text, length);
}

extern "C" AdmissionResult zarn_lib_provider_resolve(const char* text, uint64_t length,
                                                     const ZarnByteView* catalogCodes, uint64_t codeCount,
                                                     uint64_t* remainderOffset, uint64_t* remainderLength,
                                                     char* code, uint64_t capacity, uint64_t* codeLength) noexcept {
    // The count is limited to 1024 before it is multiplied by the view size, so the product cannot
    // overflow.
    if (!slotWellFormed(remainderOffset) || !slotWellFormed(remainderLength) || !slotWellFormed(codeLength) ||
        codeCount > kCatalogCodeLimit || (catalogCodes == nullptr && codeCount != 0) ||
        !viewWellFormed(catalogCodes, codeCount * sizeof(ZarnByteView)))
        return refused(ZARN_REASON_INVALID_VIEW);
    AdmissionResult checked = checkText(text, length);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;

    const std::string_view input(text, length);
    const std::string_view trimmed = trimUnicodeWhiteSpace(input);
    // Offsets are in bytes from the start of text: "  Tune " gives offset 2 and length 4. An empty
    // text gets 0 without subtracting pointers.
    const uint64_t trimmedOffset = length == 0 ? 0 : static_cast<uint64_t>(trimmed.data() - text);
    // Finding no provider is a normal result: the call is admitted with code length 0, and the
    // remainder is the whole text without its outer white space.
    auto noProvider = [&]() noexcept {
        *remainderOffset = trimmedOffset;
        *remainderLength = trimmed.size();
        *codeLength = 0;
        return admitted();
    };

    // The bracket rule is the tag library's; only the known codes are the caller's.
    struct Known {
        const ZarnByteView* codes;
        uint64_t count;
        AdmissionResult refusal;
    } known{catalogCodes, codeCount, admitted()};
    // The library expects a plain yes or no, so a malformed catalogue entry is noted in
    // state->refusal. The loop goes on after a hit, so a bad entry behind the match is still
    // found. Codes are compared byte for byte, including case.
    const auto isKnown = [state = &known](std::string_view candidate) noexcept {
        bool found = false;
        for (uint64_t i = 0; i < state->count; ++i) {
            const ZarnByteView& entry = state->codes[i];
            AdmissionResult entryChecked = checkText(entry.data, entry.length);
            if (entryChecked.reason != ZARN_REASON_ACCEPTED) {
                state->refusal = entryChecked;
                return false;
            }
            if (std::string_view(entry.data, entry.length) == candidate) found = true;
        }
        return found;
    };
    std::optional<tagsmith::providers::BracketMatch> match = tagsmith::providers::match_brackets(input, isKnown);
    // Must precede the test of match: a refusal makes isKnown answer no, and the bad catalogue
    // would otherwise look like a text without a provider.
    if (known.refusal.reason != ZARN_REASON_ACCEPTED) return known.refusal;
    if (!match) return noProvider();
    const std::string_view remainder = match->rest;
    // The code is written before the remainder slots, so if the buffer is refused, none of the
    // outputs has been changed.
    AdmissionResult written = writeCode(match->code, code, capacity, codeLength, text, length);
    if (written.reason != ZARN_REASON_ACCEPTED) return written;
    *remainderOffset = static_cast<uint64_t>(remainder.data() - text);
    *remainderLength = remainder.size();
    return admitted();
}

namespace zarn::core {

// An empty result means either that the text was refused, which is also recorded, or that it holds
// no code; callers cannot tell the two apart.
std::string normalizeProviderCode(std::string_view text) {
    std::array<char, kCodeCapacity> code{};
    uint64_t codeLength = 0;
    AdmissionResult result =
        zarn_lib_provider_code_normalize(text.data(), text.size(), code.data(), code.size(), &codeLength);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::ProviderCode, result.reason, result.offset, text.size(),
                                result.expected, result.actual);
        return {};
    }
    // Keeps the string below from reading past the three-byte buffer.
    if (codeLength > code.size())
        throw std::runtime_error("Provider code length returned by the core library is invalid");
    return std::string(code.data(), codeLength);
}

RuzazidProviderMatch resolveRuzazidProvider(std::string_view stem) {
    std::array<ZarnByteView, ruzazidProviderCatalog.size()> codes{};
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = {ruzazidProviderCatalog[i].code.data(), ruzazidProviderCatalog[i].code.size()};
    std::array<char, kCodeCapacity> code{};
    uint64_t offset = 0, remainderLength = 0, codeLength = 0;
    AdmissionResult result = zarn_lib_provider_resolve(stem.data(), stem.size(), codes.data(), codes.size(), &offset,
                                                       &remainderLength, code.data(), code.size(), &codeLength);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::ProviderMatch, result.reason, result.offset, stem.size(),
                                result.expected, result.actual);
        // A refused stem comes back as an empty match, while a stem without a provider keeps its
        // trimmed text and has only an empty code.
        return {};
    }
    // Offset is tested first so that the subtraction cannot wrap. For a stem of 10 bytes, offset 8
    // leaves 2, and a remainder of 5 is rejected.
    if (offset > stem.size() || remainderLength > stem.size() - offset || codeLength > code.size())
        throw std::runtime_error("Provider filename ranges returned by the core library are invalid");
    return {std::string(stem.substr(offset, remainderLength)), std::string(code.data(), codeLength)};
}

}  // namespace zarn::core
