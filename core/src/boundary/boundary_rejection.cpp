/*
 * Each thread has one current report pointer and one current record number, and recording works
 * through these two. Opening a scope points the thread at the caller's report; a recorded
 * rejection then raises the total and its target's slot, and the first one is kept in full.
 * Closing the scope puts the enclosing report back and adds the inner counts to it. Scopes form a
 * chain through saved pointers, so they must close in reverse order of opening, on the thread that
 * opened them. The text check at the end feeds this record through admitOperationName.
 */
#include "boundary/boundary_rejection.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "boundary/view_check.h"

namespace zarn::core {
namespace {

thread_local BoundaryRejectionReport* currentReport = nullptr;
thread_local uint64_t currentRecordNumber = 0;

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

// Compares against kSaturated - b, which cannot wrap, where a + b could. With a = max - 1 and b =
// 3, a exceeds max - 3, so the result stays at max.
uint64_t saturatingAdd(uint64_t a, uint64_t b) noexcept { return a > kSaturated - b ? kSaturated : a + b; }

void appendNumber(std::string& out, uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void addReport(BoundaryRejectionReport& into, const BoundaryRejectionReport& from) noexcept {
    // Must come before the total is raised: a total of 0 is what shows that no first rejection is
    // held yet.
    if (into.rejected == 0 && from.rejected != 0) into.first = from.first;
    into.rejected = saturatingAdd(into.rejected, from.rejected);
    for (uint32_t i = 0; i < kBoundaryTargetCount; ++i) into.byTarget[i] = saturatingAdd(into.byTarget[i], from.byTarget[i]);
}

}  // namespace

BoundaryRejectionScope::BoundaryRejectionScope(BoundaryRejectionReport& report) noexcept
    : report_(report), enclosing_(currentReport) {
    currentReport = &report_;
}

BoundaryRejectionScope::~BoundaryRejectionScope() {
    currentReport = enclosing_;
    // Reopening the report that is already current makes both pointers equal; merging it into
    // itself would double its counts.
    if (enclosing_ == nullptr || enclosing_ == &report_) return;
    addReport(*enclosing_, report_);
}

void mergeBoundaryRejections(const BoundaryRejectionReport& report) noexcept {
    if (currentReport == nullptr || currentReport == &report || report.rejected == 0) return;
    // Taken before addReport changes the total. When the merged report supplies the first
    // rejection, its record number comes from where it was gathered and is replaced by this
    // thread's number.
    const bool firstHere = currentReport->rejected == 0;
    addReport(*currentReport, report);
    if (firstHere) currentReport->first.record = currentRecordNumber;
}

uint64_t setBoundaryRecordNumber(uint64_t number) noexcept {
    uint64_t previous = currentRecordNumber;
    currentRecordNumber = number;
    return previous;
}

void restoreBoundaryRecordNumber(uint64_t previous) noexcept { currentRecordNumber = previous; }

void recordBoundaryRejection(BoundaryRejection rejection) noexcept {
    BoundaryRejectionReport* report = currentReport;
    if (report == nullptr || rejection.reason == 0) return;
    // Targets count from 1 and the array from 0, so target 31 lands in slot 30; 0 or 48 would
    // index outside the array.
    if (rejection.target < 1 || rejection.target > kBoundaryTargetCount) return;
    rejection.record = currentRecordNumber;
    if (report->rejected == 0) report->first = rejection;
    report->rejected = saturatingAdd(report->rejected, 1);
    report->byTarget[rejection.target - 1] = saturatingAdd(report->byTarget[rejection.target - 1], 1);
}

void recordBoundaryRejection(BoundaryTarget target, uint32_t reason, uint64_t offset, uint64_t length,
                             uint64_t expected, uint64_t actual) noexcept {
    recordBoundaryRejection(BoundaryRejection{static_cast<uint32_t>(target), reason, offset, length,
                                              expected, actual, 0});
}

std::string formatBoundaryRejections(const BoundaryRejectionReport& report) {
    const BoundaryRejection& first = report.first;
    std::string out;
    out.reserve(64 + 8 * 21 + kBoundaryTargetCount * 4);
    const std::pair<const char*, uint64_t> fields[] = {
        {"{\"rejected\":", report.rejected}, {",\"target\":", first.target},
        {",\"reason\":", first.reason},      {",\"offset\":", first.offset},
        {",\"length\":", first.length},      {",\"expected\":", first.expected},
        {",\"actual\":", first.actual},      {",\"record\":", first.record},
    };
    for (const auto& [key, value] : fields) {
        out += key;
        appendNumber(out, value);
    }
    out += ",\"byTarget\":[";
    for (uint32_t i = 0; i < kBoundaryTargetCount; ++i) {
        if (i != 0) out += ',';
        appendNumber(out, report.byTarget[i]);
    }
    out += "]}";
    return out;
}

bool admitOperationName(std::string_view text, uint64_t limit) noexcept {
    AdmissionResult result = zarn_lib_command_text_check(text.data(), text.size(), limit);
    if (result.reason == ZARN_REASON_ACCEPTED) return true;
    recordBoundaryRejection(BoundaryTarget::CommandText, result.reason, result.offset, text.size(),
                            result.expected, result.actual);
    return false;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" AdmissionResult zarn_lib_command_text_check(const char* text, uint64_t length,
                                                       uint64_t limit) noexcept {
    // The view is tested before anything reads through the pointer. A null pointer with length 0
    // passes and is admitted on the next line.
    if (!viewWellFormed(text, length)) return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    if (length == 0) return admitted();
    // The limit is inclusive: with a limit of 128, 128 bytes pass and 129 are refused.
    if (length > limit) return refused(ZARN_REASON_SIZE_LIMIT, 0, limit, length);
    // The refusal's offset is that of the first zero byte, so a, b, zero, c gives offset 2.
    if (const void* nul = std::memchr(text, 0, length))
        return refused(ZARN_REASON_INVALID_CONTENT, static_cast<const char*>(nul) - text);
    return admitted();
}
