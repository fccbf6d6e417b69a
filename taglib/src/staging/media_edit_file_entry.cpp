// C entry of the staged edit: the library as its own host over a file on
// disk. The edit runs on a copy; the copy replaces the user's file only
// after the edit succeeded and the copy reads back to the same document.
#include <optional>
#include <string>

#include "media/media_edits.h"
#include "request/result_reply.h"
#include "staging/file_system.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_media.h"

using namespace tagsmith;

namespace {

constexpr const char* kFault = "Tagsmith media adapter failed";

struct Answer {
    std::string report;
};

void keep(const char* report, size_t length, const uint8_t*, size_t, void* context) {
    static_cast<Answer*>(context)->report.assign(report, length);
}

Answer run(staging::HostFile& file, const uint8_t* request, uint64_t length) {
    Answer answer;
    tagsmith_media_process(&staging::HostFile::call, &file, request, length, &keep, &answer);
    return answer;
}

// The edit's document, or the text that refuses the replacement.
Outcome<std::string> stagedEdit(const std::string& path, const uint8_t* request, uint64_t length, const int* cancel) {
    auto copy = staging::StagingCopy::beside(path, cancel);
    if (!copy) return copy.failure();
    Answer edited = run((*copy)->file(), request, length);
    auto document = structured::JsonReader::read(edited.report);
    if (!document || !document->is_object()) return fail(kFault);
    // A refused edit answers its own document; the copy is dropped.
    if (!document->value("ok", false)) return edited.report;
    if ((*copy)->file().cancelled()) return fail("Caller stream operation failed or was cancelled");

    auto reader = (*copy)->reopen_for_reading();
    if (!reader) return reader.failure();
    Answer reread = run(**reader, nullptr, 0);
    // Both documents come from the same writer: equal values are equal texts.
    if (reread.report != edited.report) {
        return fail("The edited copy did not read back as written; the original file was left as it was");
    }
    if ((*copy)->file().cancelled()) return fail("Caller stream operation failed or was cancelled");
    if (auto replaced = (*copy)->replace_original(); !replaced) return replaced.failure();
    return edited.report;
}

}  // namespace

extern "C" void tagsmith_media_edit_file(const char* path, size_t path_length, const uint8_t* request,
                                         uint64_t request_length, const int* cancel, tagsmith_result_fn result,
                                         void* result_context) noexcept {
    const request::ResultReply reply(result, result_context, kFault);
    if (!reply.wanted()) return;
    std::optional<std::string> error;
    std::string report;
    try {
        const std::string name = path ? std::string(path, path_length) : std::string();
        if (name.empty() || name.find('\0') != std::string::npos) {
            error = "Invalid file path";
        } else if (request_length > media::kMaxEditRequest) {
            error = "Invalid edit span";
        } else if (request == nullptr) {
            // Inspection: nothing is written, so the file itself is the stream.
            auto file = staging::HostFile::open_for_reading(name, cancel);
            if (file) report = run(**file, nullptr, request_length).report;
            else error = file.error();
        } else {
            auto edited = stagedEdit(name, request, request_length, cancel);
            if (edited) report = std::move(*edited);
            else error = edited.error();
        }
    } catch (...) {
        error = kFault;
    }
    if (error) {
        reply.refusal(*error);
        return;
    }
    reply.deliver_text(report);
}
