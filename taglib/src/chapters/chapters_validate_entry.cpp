// C entry of the dry run of a chapter edit: the planning of "__chapters"
// against the records of the host's inspection; nothing is written.
#include "chapters/chapter_edit_plan.h"
#include "chapters/chapter_inspection.h"
#include "request/document_entry.h"
#include "structured/inspected_sources.h"
#include "structured/whole_number.h"
#include "zarn/tagsmith_chapters.h"

using namespace tagsmith;

namespace {

// 48 × 1024 × 1024.
constexpr size_t kRequestLimit = 50331648;

// Checks version, source and writable in turn, then lets apply_edits plan the change on the given
// records. No tag is read: the version and the source records of the request stand in for it, so
// the answer is only as current as they are.
Outcome<structured::Value> validate(const structured::Value& request) {
    using structured::findMember;
    if (!request.is_object()) return fail("Chapter validation needs an object");
    if (request.size() != 4) return fail("Use version/source/writable/records for chapter validation");
    const structured::Value* versionValue = findMember(request, "version");
    const auto version = versionValue ? structured::wholeNonNegative(*versionValue) : std::nullopt;
    // An empty optional differs from both numbers, so a missing, negative or fractional version
    // fails here too, and the dereference further down has a value.
    if (version != 3u && version != 4u) return fail("Chapter version must be 3 or 4");
    const structured::Value* source = findMember(request, "source");
    // The same limit as inspect_tag keeps to, so any list of records it returns fits.
    if (!source || !source->is_array() || source->size() > chapters::kMaxChapterRecords)
        return fail("Invalid inspected chapter source");
    if (auto checked = structured::checkInspectedSources(source->get_ref<const structured::Value::array_t&>(),
                                                          "Invalid inspected chapter ordinal",
                                                          "Invalid inspected chapter source");
        !checked)
        return checked.failure();
    const structured::Value* writable = findMember(request, "writable");
    if (!writable || !writable->is_boolean()) return fail("Chapter writable must be boolean");
    const structured::Value* records = findMember(request, "records");
    // Missing records are passed on as null, which leaves the verdict on them to apply_edits.
    auto plan = chapters::apply_edits(static_cast<int>(*version), *source, writable->get<bool>(),
                                     records ? *records : structured::Value());
    if (!plan) return plan.failure();
    // The plan itself is dropped; the host learns only that planning succeeded.
    return structured::Value::object({{"ok", true}});
}

}  // namespace

extern "C" void tagsmith_chapters_validate(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                           void* context) noexcept {
    request::runDocumentEntry(request, request_length, kRequestLimit, result, context,
                              {"Invalid chapter validation span", "Chapter validation failed"}, validate);
}
