// C entry of the structured document conversion.
#include <optional>
#include <string>

#include "request/structured_input.h"
#include "structured/structured_output.h"
#include "zarn/tagsmith_structured.h"

using namespace tagsmith;

// Decodes the input, encodes it in the asked format and hands the text to output in one call. A
// false return means output was not called.
extern "C" bool tagsmith_structured_convert(const uint8_t* input, size_t input_length, uint32_t format,
                                            tagsmith_output_fn output, void* context) noexcept {
    if (output == nullptr || input == nullptr || input_length == 0 || input_length > request::kStructuredLimit)
        return false;
    // Declared outside the try so that the text outlives it. The pointer given to output is valid
    // only during that call, as the string dies on return.
    std::optional<std::string> converted;
    try {
        std::string_view bytes(reinterpret_cast<const char*>(input), input_length);
        auto value = request::decodeStructuredInput(bytes, request::kStructuredLimit);
        if (!value) return false;
        auto encoded = structured::encodeStructuredOutput(*value, format);
        if (!encoded) return false;
        converted = std::move(*encoded);
    } catch (...) {
        return false;
    }
    output(reinterpret_cast<const uint8_t*>(converted->data()), converted->size(), context);
    return true;
}
