/*
 * Finds summary fields by exact name and decides which frames belong to a field. Ordinary fields
 * are matched by frame identifier, user-text fields by their decoded description without regard to
 * ASCII case.
 */
#include "rich/rich_field.h"

#include "lib/user_text_frame.h"
#include "unicode/ascii_case.h"

namespace tagsmith::rich {

const RichField* findRichField(std::string_view name) {
    for (const auto& field : kRichFields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

bool isReservedCustomName(std::string_view name) {
    return unicode::equalsIgnoringAsciiCase(name, "BARCODE") || unicode::equalsIgnoringAsciiCase(name, "CATALOGNUMBER");
}

bool frame_matches_field(const lib::Id3FrameRecord& frame, const RichField& field) {
    if (field.userText) {
        if (frame.id != "TXXX") return false;
        auto decoded = lib::decodeTextValues(frame);
        // Catalog and barcode share the TXXX identifier, so the description has to tell them
        // apart.
        return decoded && unicode::equalsIgnoringAsciiCase(decoded->description, field.frameKey);
    }
    return frame.id == field.frameKey || (field.name == "year" && frame.id == "TYER");
}

}  // namespace tagsmith::rich
