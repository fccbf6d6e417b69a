/*
 * Turns a DffFile into the document that callers see and that the policy code compares edits
 * against. The ID3 body supplies the base document, and native text fills the title and artist
 * when there is no ID3 chunk. Read-only status is settled early from the reader's warnings and the
 * legacy flag, so notes added to the document afterwards inform the caller without blocking edits.
 */
#include "dsdiff/dff_inspection.h"

#include "media/embedded_id3_document.h"
#include "structured/value_equality.h"

namespace tagsmith::dff {

namespace {

using structured::Value;

// Caps the whole raw list, entries already supplied by the ID3 inspection included.
constexpr size_t kMaxRaw = 512;

}  // namespace

Outcome<Value> inspect(const DffFile& file) {
    auto base = media::inspect_embedded_id3(file.id3Body);
    if (!base) return base.failure();
    Value document = std::move(base->document);
    const bool hasId3 = file.id3Chunk.has_value();
    if (!hasId3) {
        for (const auto& [key, text] : file.nativeText) {
            document["fields"][key] = text;
            // Empty text becomes an empty list, not a list holding one empty string.
            document["multiple"][key] = text.empty() ? Value::array() : Value::array({text});
        }
    }
    const bool readOnly = base->legacy || file.hasWarnings();

    Value native = Value::object();
    Value nativeFields = Value::object();
    for (const auto& [key, text] : file.nativeText) nativeFields[key] = text;
    native["fields"] = std::move(nativeFields);
    native["present"] = !file.nativeText.empty();
    native["hasId3"] = hasId3;
    native["id3Location"] = file.id3InProp ? "PROP" : "root";
    native["policies"] = Value::array({"sync", "preserve", "remove"});

    document["format"] = "Dff";
    document["tagType"] = hasId3 ? "Id3v2" : "DffNative";
    document["requiresConversion"] = false;
    document["sourceReadOnly"] = readOnly;
    document["nativeDff"] = std::move(native);
    media::drop_audio_offset(document);

    Value& warnings = document["warnings"];
    if (!warnings.is_array()) warnings = Value::array();
    for (const auto& warning : file.warnings) warnings.push_back(warning);
    if (base->legacy) warnings.push_back("Older/special DFF ID3 retained read only; container conversion review remains pending");
    // One note is enough however many comment chunks there are. It does not touch readOnly, which
    // is already fixed.
    for (const auto& chunk : file.chunks) {
        if (chunk.is("COMT")) {
            warnings.push_back("Native dated/scoped DFF comments remain preserved; comment editing targets ID3");
            break;
        }
    }
    const Value* fields = structured::findMember(document, "fields");
    // Without an ID3 chunk the fields were copied from this same text, so the comparison finds no
    // difference then.
    for (const auto& [key, text] : file.nativeText) {
        const Value* primary = fields ? structured::findMember(*fields, key) : nullptr;
        if (!primary || !structured::sameValue(Value(text), *primary))
            warnings.push_back("Native DFF " + key + " differs from primary ID3; retained for explicit review");
    }

    Value& raw = document["raw"];
    if (!raw.is_array()) raw = Value::array();
    for (const auto& [key, text] : file.nativeText) {
        if (raw.size() >= kMaxRaw) break;
        raw.push_back(Value::object({{"key", "DIIN/" + key}, {"values", Value::array({text})}, {"readOnly", readOnly}}));
    }
    for (const auto& chunk : file.chunks) {
        if (raw.size() >= kMaxRaw) break;
        // The tag is already described by the base document, so its chunk is left out of the raw
        // list.
        if (chunk.is("ID3 ") || chunk.is("id3 ")) continue;
        raw.push_back(Value::object({{"key", id_text(chunk)}, {"bytes", chunk.size}, {"readOnly", true}}));
    }

    document["artworkWritable"] = !readOnly;
    if (readOnly) media::make_read_only(document, false);
    return document;
}

}  // namespace tagsmith::dff
