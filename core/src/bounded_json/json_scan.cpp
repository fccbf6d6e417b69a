/*
 * Finds one top-level member by name and answers where its value token lies, without copying or
 * allocating in the C entry. That entry checks the output slots, both input views and the UTF-8
 * before the reader walks the document with a visitor that remembers the last match. The C++
 * wrapper turns the range into a view and records refusals under the JsonTokenScan target.
 */
#include <cstring>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "bounded_json/json_reader.h"
#include "bounded_json/json_tokens.h"
#include "text/utf8.h"
#include "zarn/json.h"

using namespace zarn::core;

namespace {

// Compares a member name, as it decodes, with the wanted name.
class NameComparison final : public JsonStringSink {
public:
    explicit NameComparison(std::string_view wanted) noexcept : wanted_(wanted) {}
    void append(const char* bytes, uint64_t count) noexcept override {
        if (!equal_) return;
        // matched_ never passes the wanted size, so the subtraction cannot wrap, and testing count
        // first keeps memcmp inside the wanted name.
        if (wanted_.size() - matched_ < count || std::memcmp(wanted_.data() + matched_, bytes, count) != 0) {
            equal_ = false;
            return;
        }
        matched_ += count;
    }
    // Comparing the lengths rejects a mere prefix: if tit is decoded and title is wanted, matched_
    // stops at 3 of 5.
    bool equal() const noexcept { return equal_ && matched_ == wanted_.size(); }

private:
    std::string_view wanted_;
    uint64_t matched_ = 0;
    bool equal_ = true;
};

class WantedMember final : public JsonMemberVisitor {
public:
    WantedMember(const char* document, uint64_t length, std::string_view name) noexcept
        : document_(document), length_(length), name_(name) {}
    void member(const JsonMemberTokens& tokens) noexcept override {
        NameComparison comparison(name_);
        AdmissionResult failure{};
        // The result can be ignored because the reader has already decoded this same name
        // successfully.
        decodeJsonStringAt(document_, length_, tokens.nameOffset, comparison, failure);
        if (!comparison.equal()) return;
        found_ = true;
        offset_ = tokens.valueOffset;
        tokenLength_ = tokens.valueLength;
    }
    bool found_ = false;
    uint64_t offset_ = 0;
    uint64_t tokenLength_ = 0;

private:
    const char* document_;
    uint64_t length_;
    std::string_view name_;
};

// Used for the document and for the name, so the 1 MiB limit holds for both.
AdmissionResult checkInput(const char* data, uint64_t length) noexcept {
    if (length > kJsonDocumentLimit) return refused(ZARN_REASON_SIZE_LIMIT, 0, kJsonDocumentLimit, length);
    if (!viewWellFormed(data, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    return admitted();
}

}  // namespace

extern "C" AdmissionResult zarn_lib_json_scan(const char* document, uint64_t documentLength, const char* name,
                                              uint64_t nameLength, uint64_t* tokenOffset,
                                              uint64_t* tokenLength) noexcept {
    // The slots are tested up front but written after the last refusal, so a caller's values stay
    // untouched unless the scan succeeds.
    if (!slotWellFormed(tokenOffset) || !slotWellFormed(tokenLength)) return refused(ZARN_REASON_INVALID_VIEW);
    AdmissionResult checked = checkInput(document, documentLength);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;
    checked = checkInput(name, nameLength);
    if (checked.reason != ZARN_REASON_ACCEPTED) return checked;
    uint64_t valid = validUtf8Prefix(document, documentLength);
    if (valid != documentLength) return refused(ZARN_REASON_INVALID_CONTENT, valid);

    WantedMember wanted(document, documentLength, std::string_view(name == nullptr ? "" : name, nameLength));
    JsonReader reader(document, documentLength);
    AdmissionResult read = reader.readTopLevelObject(wanted, ZARN_REASON_TRAILING_DATA);
    if (read.reason != ZARN_REASON_ACCEPTED) return read;
    // The document is valid here and simply lacks the member; this reason lets callers tell that
    // apart from a refused document.
    if (!wanted.found_) return refused(ZARN_REASON_EMPTY);
    *tokenOffset = wanted.offset_;
    *tokenLength = wanted.tokenLength_;
    return admitted();
}

namespace zarn::core {

std::optional<std::string_view> scanJsonTokens(std::string_view document, std::string_view name) {
    uint64_t offset = 0;
    uint64_t length = 0;
    AdmissionResult result = zarn_lib_json_scan(document.data(), document.size(), name.data(), name.size(), &offset,
                                                &length);
    // An absent member is an ordinary answer and is not recorded. The caller gets nullopt for a
    // refusal too, and the difference shows in the rejection report.
    if (result.reason == ZARN_REASON_EMPTY) return std::nullopt;
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::JsonTokenScan, result.reason, result.offset, document.size(),
                                result.expected, result.actual);
        return std::nullopt;
    }
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > document.size() || length > document.size() - offset)
        throw std::runtime_error("JSON token range from the core library is invalid");
    // The result points into the caller's document, so those bytes must outlive it.
    return document.substr(offset, length);
}

}  // namespace zarn::core
