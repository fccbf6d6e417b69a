// The GCF export is the tag library's structured conversion with the
// format fixed, plus a last UTF-8 check before the text leaves the core.
#include <string>
#include <string_view>

#include "request/structured_input.h"
#include "structured/structured_output.h"
#include "text/utf8.h"
#include "zarn/structured_export.h"

extern "C" bool zarn_lib_structured_to_gcf(const uint8_t* input, uint64_t length, zarn_gcf_result_fn result,
                                           void* context) noexcept {
    constexpr uint64_t kLimit = tagsmith::request::kStructuredLimit;
    if (result == nullptr || input == nullptr || length == 0 || length > kLimit) return false;
    std::string text;
    try {
        const std::string_view bytes(reinterpret_cast<const char*>(input), static_cast<size_t>(length));
        auto value = tagsmith::request::decodeStructuredInput(bytes, kLimit);
        if (!value) return false;
        auto encoded = tagsmith::structured::encodeStructuredOutput(
            *value, static_cast<uint32_t>(tagsmith::structured::StructuredFormat::Gcf));
        if (!encoded) return false;
        text = std::move(*encoded);
    } catch (...) {
        // Out of memory on a large document: a refusal like any other.
        return false;
    }
    if (!zarn::core::isValidUtf8(text)) return false;
    result(reinterpret_cast<const uint8_t*>(text.data()), text.size(), context);
    return true;
}
