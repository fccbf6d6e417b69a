// The inspection document of an ID3v2 tag that a container keeps inside
// its own layout (DSF, DSDIFF): the rich snapshot of the tag, or the
// read-only review of a tag only the legacy reader takes, and the edit
// rules both containers share.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::media {

struct EmbeddedId3Document {
    structured::Value document;
    bool legacy = false;  // the tag needed the legacy review
};

// Empty bytes (no tag) give the snapshot of an empty tag.
Outcome<EmbeddedId3Document> inspect_embedded_id3(ByteSpan tag);

// The document's last member takes the place of "audioOffset".
void drop_audio_offset(structured::Value& document);

// No writable field, custom entry or lyric and chapter edits; every
// picture (and, when asked, every custom entry) marked read only.
void make_read_only(structured::Value& document, bool markCustom);

// Same frames, byte for byte and in order: a rewrite would change nothing.
bool same_frames(const lib::ParsedId3Tag& left, const lib::ParsedId3Tag& right);

// The container's own texts for the two refusals that name it.
struct EmbeddedEditTexts {
    const char* unknownValueField;
    const char* unknownField;
};

// Checks every key of the edit object against the document in order and
// answers whether any of them changes something.
Outcome<bool> review_embedded_edits(const structured::Value& edits, const structured::Value& before,
                                    const EmbeddedEditTexts& texts);

}  // namespace tagsmith::media
