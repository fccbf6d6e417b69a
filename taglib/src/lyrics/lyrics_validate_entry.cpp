// C entry of the dry run of a lyric edit: the planning of "__lyrics"
// against the records of the host's last inspection; nothing is written.
#include "lyrics/lyric_edit_plan.h"
#include "lyrics/lyric_records.h"
#include "request/document_entry.h"
#include "structured/inspected_sources.h"
#include "structured/whole_number.h"
#include "zarn/tagsmith_rich.h"

using namespace tagsmith;

namespace {

constexpr size_t kRequestLimit = 33554432;

// Checks the whole envelope before planning, then discards the plan: the caller learns only that
// the edit would be accepted, or the first refusal.
Outcome<structured::Value> validate(const structured::Value& request) {
    using structured::findMember;
    if (!request.is_object()) return fail("Lyrics request must be an object");
    const structured::Value* records = findMember(request, "records");
    // With exactly four members, and each of the four names looked up in turn, an extra or
    // misspelt member cannot slip through unnoticed.
    if (request.size() != 4 || !records) return fail("Use version/source/limited/records for lyric draft validation");
    const structured::Value* versionValue = findMember(request, "version");
    const auto version = versionValue ? structured::wholeNonNegative(*versionValue) : std::nullopt;
    // An empty optional equals neither number, so a missing or non-whole version is refused here
    // too.
    if (version != 3u && version != 4u) return fail("Lyrics ID3 version must be 3 or 4");
    const structured::Value* source = findMember(request, "source");
    if (!source || !source->is_array() || source->size() > lyrics::kMaxLyricRecords)
        return fail("Invalid inspected lyric source");
    const structured::Value* limited = findMember(request, "limited");
    if (!limited || !limited->is_boolean()) return fail("Lyrics limited must be a boolean");
    // The source comes from the request and not from a fresh inspection, while apply_edits relies
    // on an unsigned sourceIndex in each record.
    if (auto checked = structured::checkInspectedSources(source->get_ref<const structured::Value::array_t&>(),
                                                          "Invalid inspected lyric source index",
                                                          "Invalid or duplicated inspected lyric source");
        !checked)
        return checked.failure();
    // In an inspection limited and writable are exact opposites, so writable is recovered by
    // negation.
    auto plan = lyrics::apply_edits(static_cast<int>(*version), *source, !limited->get<bool>(), *records);
    if (!plan) return plan.failure();
    return structured::Value::object({{"ok", true}});
}

}  // namespace

// An exception must not cross into a C caller; with noexcept, one that escaped would end the
// process.
extern "C" void tagsmith_lyrics_validate(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                         void* context) noexcept {
    request::runDocumentEntry(request, request_length, kRequestLimit, result, context,
                              {"Invalid lyrics validation span", "Lyrics validation failed"}, validate);
}
