#include "provider/provider_code.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "provider/ruzazid_provider_catalog.h"
#include "text/unicode_white_space.h"
#include "text/utf8.h"
#include "zarn/provider.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kTextLimit = 32768;
constexpr uint64_t kCatalogCodeLimit = 1024;
constexpr size_t kCodeCapacity = 3;

bool isAsciiAlphanumeric(char byte) noexcept {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The text as a code: 1 to 3 ASCII letters or digits, or nothing.
bool isCodeForm(std::string_view text) noexcept {
    if (text.empty() || text.size() > kCodeCapacity) return false;
    for (char byte : text)
        if (!isAsciiAlphanumeric(byte)) return false;
    return true;
}

// Reason 0 when the view is at most 32768 bytes of UTF-8.
AdmissionResult checkText(const char* text, uint64_t length) noexcept {
    if (length > kTextLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kTextLimit, length);
    if (!viewWellFormed(text, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    if (!isValidUtf8(text, length)) return refused(ZARN_REASON_INVALID_CONTENT);
    return admitted();
}

AdmissionResult writeCode(std::string_view candidate, char* code, uint64_t capacity, uint64_t* codeLength,
                          const char* text, uint64_t length) noexcept {
    if (!candidate.empty()) {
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

// The upper-cased form of a 1-to-3-byte code, for comparing with the catalogue.
std::array<char, kCodeCapacity> upperCased(std::string_view code) noexcept {
    std::array<char, kCodeCapacity> out{};
    for (size_t i = 0; i < code.size(); ++i)
        out[i] = (code[i] >= 'a' && code[i] <= 'z') ? static_cast<char>(code[i] - 'a' + 'A') : code[i];
    return out;
}

}  // namespace

extern "C" AdmissionResult zarn_lib_provider_code_normalize(const char* text, uint64_t length, char* code,
                                                            uint64_t capacity, uint64_t* codeLength) noexcept {
    AdmissionResult checked = checkText(text, length);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;
    if (!slotWellFormed(codeLength)) return refused(ZARN_REASON_INVALID_VIEW);
    std::string_view trimmed = trimUnicodeWhiteSpace(std::string_view(text, length));
    if (!isCodeForm(trimmed)) trimmed = {};
    return writeCode(trimmed, code, capacity, codeLength, text, length);
}

extern "C" AdmissionResult zarn_lib_provider_resolve(const char* text, uint64_t length,
                                                     const ZarnByteView* catalogCodes, uint64_t codeCount,
                                                     uint64_t* remainderOffset, uint64_t* remainderLength,
                                                     char* code, uint64_t capacity, uint64_t* codeLength) noexcept {
    if (!slotWellFormed(remainderOffset) || !slotWellFormed(remainderLength) || !slotWellFormed(codeLength) ||
        codeCount > kCatalogCodeLimit || (catalogCodes == nullptr && codeCount != 0) ||
        !viewWellFormed(catalogCodes, codeCount * sizeof(ZarnByteView)))
        return refused(ZARN_REASON_INVALID_VIEW);
    AdmissionResult checked = checkText(text, length);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;

    const std::string_view input(text, length);
    const std::string_view trimmed = trimUnicodeWhiteSpace(input);
    const uint64_t trimmedOffset = length == 0 ? 0 : static_cast<uint64_t>(trimmed.data() - text);
    auto noProvider = [&]() noexcept {
        *remainderOffset = trimmedOffset;
        *remainderLength = trimmed.size();
        *codeLength = 0;
        return admitted();
    };

    size_t open = trimmed.find('[');
    size_t close = trimmed.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return noProvider();
    if (trimmed.find('[', open + 1) != std::string_view::npos || trimmed.find(']', close + 1) != std::string_view::npos)
        return noProvider();
    const bool leading = open == 0;
    if (!leading && close != trimmed.size() - 1) return noProvider();

    std::string_view content = trimmed.substr(open + 1, close - open - 1);
    if (trimUnicodeWhiteSpace(content).size() != content.size() || !isCodeForm(content)) return noProvider();
    const std::array<char, kCodeCapacity> candidate = upperCased(content);

    bool known = false;
    for (uint64_t i = 0; i < codeCount; ++i) {
        const ZarnByteView& entry = catalogCodes[i];
        AdmissionResult entryChecked = checkText(entry.data, entry.length);
        if (entryChecked.reason != ZARN_REASON_ACCEPTED) return entryChecked;
        if (entry.length == content.size() && std::memcmp(entry.data, candidate.data(), content.size()) == 0)
            known = true;
    }
    if (!known) return noProvider();

    std::string_view remainder = leading ? trimmed.substr(close + 1) : trimmed.substr(0, open);
    remainder = trimUnicodeWhiteSpace(remainder);
    if (remainder.empty()) return noProvider();

    AdmissionResult written = writeCode(content, code, capacity, codeLength, text, length);
    if (written.reason != ZARN_REASON_ACCEPTED) return written;
    *remainderOffset = static_cast<uint64_t>(remainder.data() - text);
    *remainderLength = remainder.size();
    return admitted();
}

namespace zarn::core {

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
        return {};
    }
    if (offset > stem.size() || remainderLength > stem.size() - offset || codeLength > code.size())
        throw std::runtime_error("Provider filename ranges returned by the core library are invalid");
    return {std::string(stem.substr(offset, remainderLength)), std::string(code.data(), codeLength)};
}

}  // namespace zarn::core
