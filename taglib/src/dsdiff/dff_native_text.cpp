/*
 * Plans the change to the native DIIN container as at most one span, and writes nothing itself. A
 * sync first works out which of title and artist differ from the new tag values, then rebuilds the
 * container body child by child. Unrelated children are copied byte for byte. An empty optional
 * means that the container stays as it is.
 */
#include "dsdiff/dff_native_text.h"

#include <algorithm>
#include <array>

#include "lib/big_endian.h"
#include "structured/value_equality.h"

namespace tagsmith::dff {

namespace {

using structured::Value;

// The index in kNativeFields is also the index in the changes array of native_text_edits, so both
// must keep the same order and length.
struct NativeField {
    const char* id;
    const char* key;
};
constexpr std::array<NativeField, 2> kNativeFields = {{{"DITI", "title"}, {"DIAR", "artist"}}};

// A missing group or key yields a shared null value, so absent on both sides compares as equal.
// The static object keeps the returned reference valid.
const Value& member(const Value& document, const char* group, const char* key) {
    static const Value null;
    const Value* object = structured::findMember(document, group);
    const Value* found = object ? structured::findMember(*object, key) : nullptr;
    return found ? *found : null;
}

// Works for signed and unsigned char: a byte from 0x80 up is either negative or above 0x7E, and
// fails both ways.
bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

// "Abc" gives a 7-byte body, 00 00 00 03 and the three letters. Skipping empty text is how a
// cleared title or artist loses its child chunk.
void append_native_text_chunk(std::string_view id, std::string_view text, Bytes& out) {
    if (text.empty()) return;
    Bytes body;
    lib::appendBigEndian32(body, static_cast<uint32_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    const Bytes chunk = encode_chunk(id, body);
    out.insert(out.end(), chunk.begin(), chunk.end());
}

Outcome<std::optional<DffSpan>> native_text_edits(const media::CallerStream& stream, const DffFile& file, const Value& before,
                                                  const Value& after, NativeAction action, bool forced) {
    if (!file.nativeContainer || action == NativeAction::Preserve) return std::optional<DffSpan>();
    if (action == NativeAction::Remove && file.nativeText.empty()) return std::optional<DffSpan>();

    std::array<std::optional<std::string>, 2> changes;
    if (action == NativeAction::Sync) {
        for (size_t i = 0; i < kNativeFields.size(); ++i) {
            const char* key = kNativeFields[i].key;
            const bool untouched = structured::sameValue(member(before, "fields", key), member(after, "fields", key)) &&
                                   structured::sameValue(member(before, "multiple", key), member(after, "multiple", key));
            // Without a named policy an untouched field is passed over, so an old mismatch or a
            // Unicode title does not block an edit to something else.
            if (untouched && !forced) continue;
            const Value& wanted = member(after, "fields", key);
            const Value& values = member(after, "multiple", key);
            const std::string text = wanted.is_string() ? wanted.get<std::string>() : std::string();
            if ((values.is_array() && values.size() > 1) || !printableAscii(text))
                return fail("DFF native title/artist needs one ASCII value; explicitly preserve or remove native text before using "
                            "Unicode/lists");
            const std::string* native = file.native(key);
            // A missing native value counts as empty, so a change is noted only where the stored
            // text would really differ.
            if (text != (native ? *native : std::string())) changes[i] = text;
        }
        if (!changes[0] && !changes[1]) return std::optional<DffSpan>();
    }

    auto old = read_chunk_body(stream, *file.nativeContainer);
    if (!old) return old.failure();
    Bytes body;
    // The reader walked these children already; each lies inside the body.
    for (size_t at = 0; at + 12 <= old->size();) {
        const uint64_t size = lib::readBigEndian64(&(*old)[at + 4]);
        // Children are padded to an even length: a size of 5 occupies 12 + 5 + 1 = 18 bytes.
        const size_t occupied = static_cast<size_t>(12 + size + (size & 1));
        const std::string_view id(reinterpret_cast<const char*>(&(*old)[at]), 4);
        auto field = std::find_if(kNativeFields.begin(), kNativeFields.end(), [&](const NativeField& f) { return id == f.id; });
        if (field == kNativeFields.end()) {
            body.insert(body.end(), old->begin() + static_cast<ptrdiff_t>(at), old->begin() + static_cast<ptrdiff_t>(at + occupied));
        } else if (action == NativeAction::Sync) {
            auto& change = changes[static_cast<size_t>(field - kNativeFields.begin())];
            if (change) {
                append_native_text_chunk(id, *change, body);
                // Marks the change as done, so the loop after the walk does not append it a second
                // time.
                change.reset();
            } else {
                body.insert(body.end(), old->begin() + static_cast<ptrdiff_t>(at), old->begin() + static_cast<ptrdiff_t>(at + occupied));
            }
        }
        at += occupied;
    }
    // What is left here had no child to replace, such as an artist added to a container that held
    // just a title.
    for (size_t i = 0; i < kNativeFields.size(); ++i)
        if (changes[i]) append_native_text_chunk(kNativeFields[i].id, *changes[i], body);
    if (body == *old) return std::optional<DffSpan>();
    DffSpan span;
    span.start = file.nativeContainer->start;
    span.oldLength = file.nativeContainer->occupied();
    // With no children left the span keeps its empty bytes, and the whole container is cut out.
    if (!body.empty()) span.bytes = encode_chunk("DIIN", body);
    return std::optional<DffSpan>(std::move(span));
}

}  // namespace tagsmith::dff
