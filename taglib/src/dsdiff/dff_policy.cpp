// dff::apply_policy, the DSDIFF entry: the "__dff" policy for the native
// text, the edit checks against the inspection, and the hand-over to the
// rewrite when something changes.
#include <string>

#include "dsdiff/dff_inspection.h"
#include "dsdiff/dff_rewrite.h"
#include "media/embedded_id3_document.h"
#include "media/native_modules.h"

namespace tagsmith::dff {

namespace {

using structured::Value;

// Takes an object with exactly one key, "native". A further key is refused, so a misspelt option
// cannot pass unnoticed.
Outcome<NativeAction> readPolicy(const Value& policy) {
    if (!policy.is_object()) return fail("DFF policy must be an object");
    if (policy.size() != 1 || !policy.contains("native")) return fail("Unknown DFF policy key");
    const Value& native = policy["native"];
    if (!native.is_string()) return fail("DFF policy needs a native action");
    const auto& action = native.get_ref<const std::string&>();
    if (action == "sync") return NativeAction::Sync;
    if (action == "preserve") return NativeAction::Preserve;
    if (action == "remove") return NativeAction::Remove;
    return fail("Unknown DFF native policy");
}

// The native title or artist disagrees with the tag, or the tag holds a list.
bool nativeDiffersFromPrimary(const DffFile& file, const Value& document) {
    for (const char* key : {"title", "artist"}) {
        const std::string* native = file.native(key);
        // A missing native value is compared as the empty string, so a tag title without a native
        // one counts as a difference.
        const Value wanted = native ? *native : std::string();
        const Value* fields = structured::findMember(document, "fields");
        const Value* field = fields ? structured::findMember(*fields, key) : nullptr;
        if (!field || *field != wanted) return true;
        const Value* multiple = structured::findMember(document, "multiple");
        const Value* values = multiple ? structured::findMember(*multiple, key) : nullptr;
        // One native chunk holds one text, so two or more values cannot be matched even when the
        // first agrees.
        if (values && values->is_array() && values->size() >= 2) return true;
    }
    return false;
}

}  // namespace

// Reads and inspects the stream, and without edits returns that inspection. With edits it rewrites
// when a tag value changes, when a named sync finds a conflict, or when native text is to be
// removed.
Outcome<Value> apply_policy(const media::CallerStream& stream, const Value* edits) {
    auto file = read_chunks(stream);
    if (!file) return file.failure();
    auto before = inspect(*file);
    if (!before || !edits) return before;
    if (!edits->is_object()) return fail("Edits must be an object");
    Value copy = *edits;
    NativeAction action = NativeAction::Sync;
    const bool explicitPolicy = copy.contains("__dff");
    if (explicitPolicy) {
        auto policy = readPolicy(copy["__dff"]);
        if (!policy) return policy.failure();
        action = *policy;
        // Taken out so that the edit review below and the rewrite see tag fields and not the
        // policy.
        copy.erase("__dff");
    }
    // A sync asked for by name repairs an existing mismatch even without other edits. The default
    // sync does not, and neither applies without a DIIN container.
    const bool conflict = explicitPolicy && action == NativeAction::Sync && file->nativeContainer &&
                          nativeDiffersFromPrimary(*file, *before);
    auto changes = media::review_embedded_edits(copy, *before, {"Unknown DFF value field", "Unknown/invalid DFF field"});
    if (!changes) return changes.failure();
    const bool removal = action == NativeAction::Remove && !file->nativeText.empty();
    if (!*changes && !conflict && !removal) return before;
    // Comes after the no-change return, so a read-only file still answers its document when the
    // edits alter nothing.
    if ((*before)["sourceReadOnly"] == true) return fail("DFF metadata is read only; unchanged copies preserve exact bytes");
    return rewrite(stream, *file, *before, copy, action, explicitPolicy);
}

}  // namespace tagsmith::dff
