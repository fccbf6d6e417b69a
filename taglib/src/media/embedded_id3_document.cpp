/*
 * Builds the document of an embedded ID3 tag and judges edits against such a document.
 * inspect_embedded_id3 reads the tag, or falls back to a review document when that fails;
 * drop_audio_offset and make_read_only reshape a document in place. review_embedded_edits checks
 * the form of the edits and reports whether any of them changes something, without applying them.
 */
#include "media/embedded_id3_document.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "legacy/normalization_plan.h"
#include "lib/basic_fields_reader.h"
#include "rich/custom_name.h"
#include "rich/tag_inspection.h"
#include "rich/value_list.h"
#include "structured/value_equality.h"

namespace tagsmith::media {

namespace {

using structured::Value;

constexpr std::array<std::string_view, 12> kValueFields = {"title",    "artist",    "album",     "genre",
                                                           "albumArtist", "composer", "conductor", "lyricist",
                                                           "publisher", "language",  "grouping",  "subtitle"};

bool isValueField(std::string_view name) {
    for (auto field : kValueFields)
        if (field == name) return true;
    return false;
}

// The static null outlives the call, so the reference stays valid and lookups can be nested. A
// missing member and one that holds null look alike to the caller.
const Value& memberOrNull(const Value& object, std::string_view name) {
    static const Value null;
    const Value* found = structured::findMember(object, name);
    return found ? *found : null;
}

// The list is parsed before the name is judged, so with both wrong the list's failure is reported.
// Custom names follow their own rule; other names must be in kValueFields.
Status checkValueEdits(const Value& edits, bool custom, const EmbeddedEditTexts& texts) {
    if (!edits.is_object()) return fail("Value edits must be objects");
    for (const auto& [name, list] : edits.items()) {
        if (auto values = rich::parse_value_list(list); !values) return values.failure();
        if (custom) {
            if (auto valid = rich::validate_custom_name(name); !valid) return valid;
        } else if (!isValueField(name)) {
            return fail(texts.unknownValueField);
        }
    }
    return Done{};
}

// Keeps looking after an entry with the right key but other values, since a key may occur more
// than once. A name without an entry gives false, so even an empty list for it counts as a change.
bool customEntryHolds(const Value& custom, const std::string& name, const Value& values) {
    if (!custom.is_array()) return false;
    for (const auto& entry : custom) {
        const Value* key = structured::findMember(entry, "key");
        if (key && key->is_string() && key->get_ref<const std::string&>() == name &&
            structured::sameValue(memberOrNull(entry, "values"), values))
            return true;
    }
    return false;
}

}  // namespace

Outcome<EmbeddedId3Document> inspect_embedded_id3(ByteSpan tag) {
    // The failure of this first reading is dropped; if the review fails as well, the caller sees
    // the review's failure. The flag tells the two kinds of document apart.
    if (auto parsed = lib::readBasicFields(tag)) return EmbeddedId3Document{rich::inspect_tag(*parsed), false};
    auto review = legacy::reviewDocument(tag);
    if (!review) return review.failure();
    return EmbeddedId3Document{std::move(*review), true};
}

// Compares raw frame bytes in order, so the same frames in another order differ, and so do lists
// of unequal length. The tag versions are not compared.
bool same_frames(const lib::ParsedId3Tag& left, const lib::ParsedId3Tag& right) {
    return std::equal(left.frames.begin(), left.frames.end(), right.frames.begin(), right.frames.end(),
                      [](const auto& a, const auto& b) { return a.raw == b.raw; });
}

// The last member takes the place of the removed one: a, audioOffset, b, c becomes a, c, b. The
// loop stops before the last slot, so no value is moved twice, and if audioOffset is itself last
// it is simply not copied.
void drop_audio_offset(Value& document) {
    auto found = document.find("audioOffset");
    if (found == document.end()) return;
    Value rebuilt = Value::object();
    auto& members = static_cast<structured::MemberList&>(document.get_ref<structured::ObjectMembers&>());
    const size_t last = members.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        auto& member = members[i].first == "audioOffset" ? members[last] : members[i];
        structured::appendMember(rebuilt, member.first, std::move(member.second));
    }
    // The old members have been moved from, so the document must be replaced as a whole.
    document = std::move(rebuilt);
}

// The five members are set whether or not the document had them, whereas a missing or non-array
// artwork or custom list is left alone.
void make_read_only(Value& document, bool markCustom) {
    document["writableFields"] = Value::array();
    document["multiWritableFields"] = Value::array();
    document["customWritable"] = false;
    document["lyricsWritable"] = false;
    document["chaptersWritable"] = false;
    auto mark = [&](const char* key) {
        auto found = document.find(key);
        if (found == document.end() || !found->is_array()) return;
        for (auto& element : *found)
            if (element.is_object()) element["readOnly"] = true;
    };
    mark("artwork");
    if (markCustom) mark("custom");
}

// Goes through every edit even after a change is found, because a later malformed one must still
// be refused.
Outcome<bool> review_embedded_edits(const Value& edits, const Value& before, const EmbeddedEditTexts& texts) {
    bool changes = false;
    const Value& fields = memberOrNull(before, "fields");
    for (const auto& [key, value] : edits.items()) {
        if (key == "__values" || key == "__custom") {
            const bool custom = key == "__custom";
            if (auto valid = checkValueEdits(value, custom, texts); !valid) return valid.failure();
            for (const auto& [name, list] : value.items()) {
                const bool same = custom ? customEntryHolds(memberOrNull(before, "custom"), name, list)
                                         : structured::sameValue(list, memberOrNull(memberOrNull(before, "multiple"), name));
                changes = changes || !same;
            }
        } else if (key == "__lyrics" || key == "__chapters") {
            const bool lyrics = key == "__lyrics";
            if (!value.is_array()) return fail(lyrics ? "Lyrics edits must be an array" : "Chapter edits must be an array");
            // The list is compared as a whole, so leaving out one unchanged record already counts
            // as a change.
            changes = changes || !structured::sameValue(value, memberOrNull(before, lyrics ? "lyrics" : "chapters"));
        } else if (key == "__artwork") {
            changes = changes || !structured::sameValue(value, memberOrNull(before, "artwork"));
        } else if (key == "__chapterRepair") {
            // Asking for the repair counts as a change, whatever the value.
            changes = true;
        } else {
            const Value* current = structured::findMember(fields, key);
            // A plain field must already be present in the document's fields; a value that is not
            // a string gets the same refusal as an unknown name.
            if (!current || !value.is_string()) return fail(texts.unknownField);
            changes = changes || !structured::sameValue(value, *current);
        }
    }
    return changes;
}

}  // namespace tagsmith::media
