/*
 * Checks C strings before they are copied into a parameter batch. Key and value are each measured
 * and admitted on their own, and the pair is stored only when both pass, so a refusal leaves the
 * stored pairs unchanged. The caller's report takes the first refusal and is not overwritten by
 * later ones.
 */
#include "operations/parameter_batch.h"

#include <cstring>
#include <string_view>

namespace zarn::core {
namespace {

// Measures at most limit + 1 bytes and admits the text under the limit in a
// scope of its own; the batch keeps the first refusal only.
bool readBoundedParameterText(const char* text, uint64_t limit, BoundaryRejectionReport& batchReport,
                              std::string_view& read) {
    // One byte past the limit is enough to show that a text is too long without walking to its
    // end: with a limit of 128, a 500-byte key is read as 129 bytes.
    read = std::string_view(text, strnlen(text, limit + 1));
    BoundaryRejectionReport report;
    bool admitted = false;
    {
        BoundaryRejectionScope scope(report);
        admitted = admitOperationName(read, limit);
    }
    if (!admitted && batchReport.rejected == 0) batchReport = report;
    return admitted;
}

}  // namespace

const char* addBatchParameter(OperationParameters& batch, BoundaryRejectionReport& batchReport, const char* key,
                              const char* value) {
    std::string_view keyText;
    std::string_view valueText;
    bool keyAdmitted = readBoundedParameterText(key, kOperationNameLimit, batchReport, keyText);
    bool valueAdmitted = readBoundedParameterText(value == nullptr ? "" : value, kParameterTextLimit, batchReport,
                                                  valueText);
    // Both texts have been examined by now, but the key's message wins when both fail. An empty
    // key gets the same message as an oversized one.
    if (!keyAdmitted || keyText.empty()) return kParameterKeyTooLarge;
    if (!valueAdmitted) return kParameterValueTooLarge;
    batch.insert_or_assign(std::string(keyText), std::string(valueText));
    return nullptr;
}

bool operationNameTooLarge(const char* name) noexcept {
    return strnlen(name, kOperationNameLimit + 1) > kOperationNameLimit;
}

}  // namespace zarn::core
