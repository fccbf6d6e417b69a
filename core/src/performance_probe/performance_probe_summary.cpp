/*
 * Turns a probe summary into JSON and back, and makes display texts for sizes, rates and
 * durations. The writer and the parser share a set of member names, so a renamed member must
 * change in both. Parsing is all or nothing: absent members keep their defaults, but one malformed
 * member discards the whole summary. Rates pass through a saturating rounding to whole numbers
 * before they are formatted as sizes.
 */
#include "performance_probe/performance_probe_summary.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "boundary/boundary_rejection.h"
#include "bounded_json/json_tokens.h"
#include "operations/operation_answers.h"
#include "stability/parameters.h"

namespace zarn::core {
namespace {

// The C entry that loads a summary looks at one byte more than this limit, so both values must
// change together.
constexpr uint64_t kSummaryDocumentLimit = 1048576;
// 2^64 is exact as a double, while 2^64 - 1 is not and would round up to it; hence the comparison
// against this value.
constexpr double kTwoToThe64 = 18446744073709551616.0;

// std::to_chars ignores the locale, so the decimal sign is always a point. A number too long for
// the buffer, such as 1e70, gives "0".
std::string fixed(double value, int decimals) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

const char* truthWord(bool value) noexcept { return value ? "true" : "false"; }

// Reads the members of the summary object; false when one present member
// is malformed.
class SummaryReader {
public:
    // Keeps only a view, so the document text must outlive the reader.
    explicit SummaryReader(std::string_view object) : object_(object) {}

    // As in the other readers here, an absent member is a success that leaves the target's default
    // in place. Only the exact words true and false are accepted.
    bool boolean(const char* name, bool& target) {
        std::optional<std::string_view> token = scanJsonTokens(object_, name);
        if (!token) return true;
        if (*token == "true") target = true;
        else if (*token == "false") target = false;
        else return false;
        return true;
    }
    bool text(const char* name, std::string& target) {
        std::optional<std::string_view> token = scanJsonTokens(object_, name);
        if (!token) return true;
        std::optional<std::string> decoded = decodeJsonString(*token);
        if (!decoded) return false;
        target = std::move(*decoded);
        return true;
    }
    bool whole(const char* name, uint64_t& target) {
        std::optional<std::string_view> token = scanJsonTokens(object_, name);
        if (!token) return true;
        // The first character must be a digit, which refuses signs, quoted text and empty tokens.
        if (token->empty() || (*token)[0] < '0' || (*token)[0] > '9') return false;
        const char* end = token->data() + token->size();
        auto [stop, error] = std::from_chars(token->data(), end, target);
        // The whole token must be used up: "12.5" stops at the point and is refused, as is a
        // number above 2^64 - 1. The target may already be changed by then, so the caller has to
        // drop it on false.
        return error == std::errc() && stop == end;
    }
    bool real(const char* name, double& target) {
        std::optional<std::string_view> token = scanJsonTokens(object_, name);
        if (!token) return true;
        std::optional<double> value = parseRealParameter(*token);
        // Times and rates cannot be negative, so such a value counts as malformed.
        if (!value || *value < 0) return false;
        target = *value;
        return true;
    }

private:
    std::string_view object_;
};

}  // namespace

uint64_t roundToUnsigned(double value) noexcept {
    // Written as a negated comparison because NaN fails every comparison and so ends here too.
    if (!(value > 0) || std::isinf(value)) return 0;
    // Must come before the cast below, which is undefined for values that do not fit the integer.
    if (value >= kTwoToThe64) {
        recordBoundaryRejection(BoundaryTarget::RoundedUnsigned, 5, 0, 0, 0, 0);
        return std::numeric_limits<uint64_t>::max();
    }
    // 2.5 gives 3. Rounding cannot push the value up to 2^64, because doubles above 2^53 are
    // already whole.
    return static_cast<uint64_t>(std::round(value));
}

// Divides by 1024 until the value drops below it: 1536 gives "1.5 KiB" and 104857600 gives "100
// MiB".
std::string formatByteSize(uint64_t bytes) {
    if (bytes <= 1023) return std::to_string(bytes) + " B";
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int divisions = 0;
    // Stops at four divisions, the last unit in the table, so 2^50 bytes read "1024 TiB".
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    double whole = std::round(value);
    // Drops the decimal when it would show as zero: 1.04 becomes "1", 1.06 becomes "1.1". The unit
    // is already fixed here, so 1048575 bytes read "1024 KiB", not "1 MiB".
    std::string number = std::fabs(value - whole) < 0.05 ? fixed(whole, 0) : fixed(value, 1);
    // At least one division has happened, because sizes up to 1023 returned earlier; the index is
    // therefore 0 to 3.
    return number + " " + kUnits[divisions - 1];
}

// NaN, infinite and negative rates come out as "0 B/s" through the rounding.
std::string formatByteRate(double bytesPerSecond) { return formatByteSize(roundToUnsigned(bytesPerSecond)) + "/s"; }

// 1500 gives "1.50 s". The unit is chosen before rounding, so 999.6 reads "1000 ms". NaN and
// infinities read "0 ms".
std::string formatDuration(double milliseconds) {
    if (!std::isfinite(milliseconds)) milliseconds = 0;
    if (milliseconds < 1000) return fixed(milliseconds, 0) + " ms";
    return fixed(milliseconds / 1000, 2) + " s";
}

// The cache hint is derived text for readers of the document; the parser takes only the flag.
void writePerformanceProbeSummaryJson(std::ostream& out, const PerformanceProbeSummary& summary) {
    out << "{\"ok\":" << truthWord(summary.ok) << ",\"status\":";
    writeJsonString(out, summary.status);
    out << ",\"message\":";
    writeJsonString(out, summary.message);
    out << ",\"exported\":" << truthWord(summary.exported) << ",\"exportedPath\":";
    writeJsonString(out, summary.exportedPath);
    out << ",\"writePresent\":" << truthWord(summary.writePresent) << ",\"writeBytes\":" << summary.writeBytes
        << ",\"writeBytesPerSecond\":";
    writeGeneralNumber(out, summary.writeBytesPerSecond);
    out << ",\"writeBytesPerSecondInteger\":" << summary.writeBytesPerSecondInteger
        << ",\"readPresent\":" << truthWord(summary.readPresent) << ",\"readBytes\":" << summary.readBytes
        << ",\"readBytesPerSecond\":";
    writeGeneralNumber(out, summary.readBytesPerSecond);
    out << ",\"readBytesPerSecondInteger\":" << summary.readBytesPerSecondInteger << ",\"totalMilliseconds\":";
    writeGeneralNumber(out, summary.totalMilliseconds);
    out << ",\"payloadBytes\":" << summary.payloadBytes << ",\"payloadLabel\":";
    writeJsonString(out, summary.payloadLabel);
    out << ",\"probeIdentity\":";
    writeJsonString(out, summary.probeIdentity);
    out << ",\"readMayIncludeCache\":" << truthWord(summary.readMayIncludeCache) << ",\"readCacheHint\":\""
        << (summary.readMayIncludeCache ? "may include OS cache" : "") << "\"}";
}

PerformanceProbeSummary parsePerformanceProbeSummary(std::string_view document) {
    if (document.size() > kSummaryDocumentLimit) return {};
    std::optional<std::string_view> object = scanJsonTokens(document, "summary");
    // Anything but an object is refused before its members are looked up.
    if (!object || object->empty() || object->front() != '{') return {};
    PerformanceProbeSummary summary;
    SummaryReader reader(*object);
    // The chain stops at the first malformed member and leaves the summary half filled, which is
    // why it is thrown away below.
    bool wellFormed = reader.boolean("ok", summary.ok) && reader.text("status", summary.status) &&
                      reader.text("message", summary.message) && reader.boolean("exported", summary.exported) &&
                      reader.text("exportedPath", summary.exportedPath) &&
                      reader.boolean("writePresent", summary.writePresent) &&
                      reader.whole("writeBytes", summary.writeBytes) &&
                      reader.real("writeBytesPerSecond", summary.writeBytesPerSecond) &&
                      reader.whole("writeBytesPerSecondInteger", summary.writeBytesPerSecondInteger) &&
                      reader.boolean("readPresent", summary.readPresent) &&
                      reader.whole("readBytes", summary.readBytes) &&
                      reader.real("readBytesPerSecond", summary.readBytesPerSecond) &&
                      reader.whole("readBytesPerSecondInteger", summary.readBytesPerSecondInteger) &&
                      reader.real("totalMilliseconds", summary.totalMilliseconds) &&
                      reader.whole("payloadBytes", summary.payloadBytes) &&
                      reader.text("payloadLabel", summary.payloadLabel) &&
                      reader.text("probeIdentity", summary.probeIdentity) &&
                      reader.boolean("readMayIncludeCache", summary.readMayIncludeCache);
    if (!wellFormed) return {};
    if (summary.probeIdentity.empty()) summary.probeIdentity = "core-managed";
    // A parsed summary thus never has an empty status, unlike the fresh one returned on failure;
    // the C loading entry relies on this difference.
    if (summary.status.empty()) summary.status = summary.ok ? "ok" : "error";
    return summary;
}

}  // namespace zarn::core
