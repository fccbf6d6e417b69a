// C entry of format-based names and smart renames.
#include "filename/filename_format.h"
#include "request/document_request.h"
#include "zarn/tagsmith_names.h"

using namespace tagsmith;

namespace {

constexpr uint64_t kRequestLimit = 524288;

}  // namespace

// Checks the buffer before viewing it as text, then answers with the outcome of process_request.
// An exception that reached this noexcept boundary would end the process.
extern "C" void tagsmith_filename_process(const uint8_t* request, uint64_t request_length, tagsmith_result_fn result,
                                          void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    // Null is refused even with length 0; an empty request behind a valid pointer goes on to the
    // document reader.
    if (request == nullptr || request_length > kRequestLimit) {
        reply.refusal("Invalid filename request buffer");
        return;
    }
    request::answerDocumentRequest(
        reply, std::string_view(reinterpret_cast<const char*>(request), static_cast<size_t>(request_length)),
        kRequestLimit, filename::process_request);
}
