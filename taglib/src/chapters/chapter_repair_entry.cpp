// C entry of the chapter repair review: the repair an approved
// "__chapterRepair" would make, for the host to show; nothing is written.
#include "chapters/chapter_repair.h"
#include "request/document_entry.h"
#include "zarn/tagsmith_chapters.h"

using namespace tagsmith;

namespace {

// 48 × 1024 × 1024.
constexpr size_t kRequestLimit = 50331648;

// Checks the shape of the request and leaves the rules of the repair to review_repair. The reply
// is that review with "ok" added.
Outcome<structured::Value> review(const structured::Value& request) {
    using structured::findMember;
    if (!request.is_object()) return fail("Chapter repair review must be an object");
    // Unlike the approval that parse_repair_plan takes, a review request has no "reviewed" member,
    // hence three and not four.
    if (request.size() != 3) return fail("Use source/remove/rebuildContents for repair review");
    const structured::Value* source = findMember(request, "source");
    if (!source || !source->is_array()) return fail("Complete inspected source records are required");
    const structured::Value* rebuild = findMember(request, "rebuildContents");
    if (!rebuild || !rebuild->is_boolean()) return fail("Rebuild choice must be boolean");
    const structured::Value* removals = findMember(request, "remove");
    // A missing "remove" goes on as null, which review_repair refuses because it is not an array.
    // A request with an unknown member in its place therefore fails there.
    auto reviewed = chapters::review_repair(source->get_ref<const structured::Value::array_t&>(),
                                           removals ? *removals : structured::Value(), rebuild->get<bool>());
    if (!reviewed) return reviewed.failure();
    structured::appendMember(*reviewed, "ok", true);
    return reviewed;
}

}  // namespace

// Being noexcept, it ends the process if an exception gets this far, instead of unwinding into the
// C caller.
extern "C" void tagsmith_chapter_repair_review(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                               void* context) noexcept {
    request::runDocumentEntry(request, request_length, kRequestLimit, result, context,
                              {"Invalid chapter repair span", "Chapter repair review failed"}, review);
}
