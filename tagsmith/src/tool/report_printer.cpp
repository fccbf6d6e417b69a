/*
 * Joins the structured encoder to standard output: the text is complete in memory before writing
 * starts, and a failure of either step goes back to the caller.
 */
#include "report_printer.h"

#include "structured/structured_output.h"
#include "zarn/automation/standard_streams.h"

namespace zarn::tagsmith_tool {

tagsmith::Status print_report(const tagsmith::structured::Value& document, uint32_t format) {
    auto text = tagsmith::structured::encodeStructuredOutput(document, format);
    if (!text) return text.failure();
    return automation::writeStandardOutput(*text, "\n");
}

}  // namespace zarn::tagsmith_tool
