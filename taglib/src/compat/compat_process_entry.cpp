// C entry of the version conversion with pending edits.
#include "chapters/offset_relocation.h"
#include "compat/conversion_plan.h"
#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "rich/edit_application.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

namespace {

// Takes "__id3" out of the request; the last member moves into its place.
std::optional<structured::Value> takeConversionOptions(structured::Value& request) {
    auto& members = static_cast<structured::MemberList&>(request.get_ref<structured::ObjectMembers&>());
    size_t at = members.size();
    for (size_t k = 0; k < members.size(); ++k) {
        // The loop runs to the end without a break, so if the key occurs more than once the last
        // position is taken; at == members.size() means it was not found.
        if (members[k].first == "__id3") at = k;
    }
    if (at == members.size()) return std::nullopt;
    structured::Value options = std::move(members[at].second);
    structured::Value rest = structured::Value::object();
    // One member leaves, so the loop stops one short. With a, __id3, b, c the index is 1 and the
    // slots receive a, c, b. When the options come last, k never reaches them and the order stays
    // as it was.
    for (size_t k = 0; k + 1 < members.size(); ++k) {
        const size_t from = k == at ? members.size() - 1 : k;
        structured::appendMember(rest, members[from].first, std::move(members[from].second));
    }
    // This must come after the moves above, because it replaces the member list that members
    // refers to.
    request = std::move(rest);
    return options;
}

Outcome<structured::Value> process(ByteSpan tagBytes, std::string_view requestText, Bytes& output) {
    auto tag = lib::readBasicFields(tagBytes);
    if (!tag) return tag.failure();
    auto request = request::decodeStructuredInput(requestText, request::kTagRequestLimit, structured::JsonTarget::Object);
    if (!request) return request.failure();
    auto options = takeConversionOptions(*request);
    if (!options) return fail("Compatibility plan required");
    auto edited = rich::apply_edits(*tag, *request);
    if (!edited) return edited.failure();
    auto relocated = chapters::relocate_offsets(*tag, *edited);
    if (!relocated) return relocated.failure();
    // The edited bytes are read again because the plan works on parsed frames. Resolution keys
    // therefore index the frames as they stand after the edits, not those of the tag passed in.
    auto draft = lib::readBasicFields(*edited);
    if (!draft) return draft.failure();
    if (!options->is_object()) return fail("Compatibility plan must be an object");
    auto plan = compat::planConversion(*draft, *options);
    if (!plan) return plan.failure();
    // With undecided frames plan->tag is empty, so the reply still succeeds and carries only the
    // report.
    output = std::move(plan->tag);
    return std::move(plan->report);
}

}  // namespace

extern "C" void tagsmith_compat_process(const uint8_t* tag, size_t tag_length, const uint8_t* request,
                                        size_t request_length, tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Compatibility inspection failed");
    if (!reply.wanted()) return;
    // Pointers and lengths are tested before any span or view is built from them; a null pointer
    // is refused even with length zero.
    if (tag == nullptr || request == nullptr || tag_length > lib::kLeadingTagLimit || request_length > request::kTagRequestLimit) {
        reply.refusal("Invalid compatibility span");
        return;
    }
    reply.answer([&](Bytes& output) {
        return process(ByteSpan(tag, tag_length), std::string_view(reinterpret_cast<const char*>(request), request_length), output);
    });
}
