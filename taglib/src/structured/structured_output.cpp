/*
 * Builds the compact JSON first for each known format, since it is the result, the fallback or the
 * length to beat. A GCF text is returned only after it has been read again and compared with the
 * value. Unless GCF alone was asked for, trouble with it leads to the JSON instead of an error.
 */
#include "structured/structured_output.h"

#include "gcf/gcf_reader.h"
#include "gcf/gcf_writer.h"
#include "structured/json_writer.h"
#include "structured/value_equality.h"

namespace tagsmith::structured {

Outcome<std::string> encodeStructuredOutput(const Value& value, uint32_t format) {
    if (format >= 3) return fail("Unknown structured format");
    std::string json = compactJson(value);
    if (json.size() > kOutputLimit) return fail("Structured output exceeds byte limit");
    if (format == static_cast<uint32_t>(StructuredFormat::Json)) return json;
    const bool gcfOnly = format == static_cast<uint32_t>(StructuredFormat::Gcf);
    // Auto never needs a GCF text as long as the JSON one.
    const size_t limit = gcfOnly ? kOutputLimit : std::min(kOutputLimit, json.size() - 1);
    auto gcf = gcf::GcfWriter::write(value, json.empty() ? 0 : limit);
    if (!gcf) {
        // The writer's size-limit error is not passed on as it stands; it becomes the round-trip
        // message.
        if (gcfOnly && gcf.error() != gcf::kOutputLimitText) return gcf.failure();
        if (gcfOnly) return fail("GCF output cannot round-trip exactly");
        return json;
    }
    auto readBack = gcf::GcfReader::read(*gcf);
    const bool acceptable = readBack && sameValue(*readBack, value);
    if (!acceptable) {
        if (gcfOnly) return fail("GCF output cannot round-trip exactly");
        return json;
    }
    // Against 100 bytes of JSON, Auto takes a GCF text of 99 bytes but not one of 100.
    if (gcfOnly || gcf->size() < json.size()) return std::move(*gcf);
    return json;
}

}  // namespace tagsmith::structured
