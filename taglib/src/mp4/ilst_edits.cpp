// The MP4 entry: inspection, or the edit document checked whole and staged
// in memory before the commit writes anything.
#include <algorithm>
#include <cctype>
#include <set>

#include "media/native_modules.h"
#include "media/summary_fields.h"
#include "mp4/box_walk.h"
#include "mp4/ilst_codec.h"
#include "mp4/ilst_inspection.h"
#include "mp4/item_rules.h"
#include "mp4/metadata_commit.h"
#include "rich/picture_record.h"
#include "rich/value_list.h"
#include "structured/value_equality.h"

namespace tagsmith::ilst {

namespace {

using structured::Value;

// Membership is tested against the same table the inspection builds its fields from. A name that
// has a row there but no MP4 item, such as publisher, passes here and is only refused later by
// field_supported.
bool is_field(std::string_view key) {
    return std::any_of(media::key_table(media::TagType::Id3v2).begin(), media::key_table(media::TagType::Id3v2).end(),
                       [&](const media::SummaryField& row) { return row.name == key; });
}

// An optional "+", then ASCII digits of a value up to 65535.
std::optional<uint16_t> number_part(std::string_view text) {
    // One sign is dropped at most, and a lone "+" is then refused as empty.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Tested after each digit, not at the end: the value before a step is at most 65535, so
        // the next one is at most 655359 and cannot overflow 32 bits, however long the text.
        // Leading zeros are fine, "007" gives 7.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

// Works for track, disc and bpm, fields that have an item key; the key is dereferenced unchecked,
// so another caller must ensure that too. Empty text removes the item. The old item goes only once
// the whole text has parsed, so a failure leaves the list as it was.
Status stage_number(Mp4Items& items, std::string_view field, std::string_view text) {
    const auto identity = *field_item_key(field);
    if (text.empty()) {
        remove_items(items, identity);
        return Done{};
    }
    const size_t slash = text.find('/');
    // Without a slash the substr takes the whole text. "/12" has an empty number and fails, as
    // "3/" does at the total below.
    auto number = number_part(text.substr(0, slash));
    if (!number) return fail("MP4 numeric values must be 0–65535");
    if (field == "bpm") {
        if (slash != std::string_view::npos) return fail("BPM cannot have a total");
        remove_items(items, identity);
        // A signed 16-bit number ends at 32767, so 120 is stored with 2 and 40000 with 4.
        items.push_back({identity, {SignedValue{*number, static_cast<uint8_t>(*number > 32767 ? 4 : 2)}}});
        return Done{};
    }
    uint16_t total = 0;
    if (slash != std::string_view::npos) {
        auto parsed = number_part(text.substr(slash + 1));
        if (!parsed) return fail("MP4 totals must be 0–65535");
        total = *parsed;
    }
    // Two zero bytes, number, total, two zero bytes: "3/12" becomes 00 00 00 03 00 0C 00 00.
    // tag_view reads the number at offset 2 and the total at offset 4, and field_supported accepts
    // a track only at this length of 8. A missing total is written as 0.
    Bytes pair(2, 0);
    append_be(pair, *number, 2);
    append_be(pair, total, 2);
    pair.resize(8, 0);
    remove_items(items, identity);
    items.push_back({identity, {OtherValue{0, std::move(pair)}}});
    return Done{};
}

const Mp4Item* find_item(const Mp4Items& items, const Mp4ItemIdentity& identity) {
    auto found = std::find_if(items.begin(), items.end(), [&](const Mp4Item& item) { return item.identity == identity; });
    return found == items.end() ? nullptr : &*found;
}

// Takes its own copy to lower it in place. picture_mime in the inspection is the way back and must
// know the same codes; image/jpg comes back as image/jpeg. The lambda takes unsigned char because
// tolower is undefined for negative values.
uint32_t picture_code(std::string mime) {
    std::transform(mime.begin(), mime.end(), mime.begin(), [](unsigned char c) { return std::tolower(c); });
    if (mime == "image/jpeg" || mime == "image/jpg") return 13;
    if (mime == "image/png") return 14;
    if (mime == "image/bmp") return 27;
    if (mime == "image/gif") return 12;
    return 0;  // TIFF and others: the file has no way to name them
}

Status stage_artwork(Mp4Items& items, const Value& artwork) {
    auto current = inspect(items);
    if (!current) return current.failure();
    // Artwork sent back just as the inspection gave it changes nothing, so covr keeps its exact
    // values, even those the inspection passes over because they are not pictures.
    if (structured::sameValue(artwork, (*current)["artwork"])) return Done{};
    if (!artwork.is_array()) return fail("Artwork must be an array");
    if (artwork.size() > 64) return fail("At most 64 pictures are supported");
    std::vector<Mp4ItemValue> pictures;
    for (const auto& entry : artwork) {
        auto picture = rich::parse_picture_edit(entry);
        if (!picture) return picture.failure();
        if (picture->type != 0 || !picture->description.empty())
            return fail("MP4 pictures have no type or description; use Other and an empty description");
        pictures.push_back(PictureValue{picture_code(picture->mime), std::move(picture->data)});
    }
    // Reached only when every entry has parsed. The new list replaces the old covr item as a
    // whole, and an empty array just removes it.
    const auto covr = Mp4ItemIdentity::fourcc("covr");
    remove_items(items, covr);
    if (!pictures.empty()) items.push_back({covr, std::move(pictures)});
    return Done{};
}

// Stages on its own copy of the items in a fixed order: single fields, value lists, custom names,
// artwork. Each failure returns before commit, the one call here that receives the stream. The
// untouched list is kept as original so that commit gets both states.
Outcome<Value> edit(const media::CallerStream& stream, const Mp4WalkFlags& walk, Mp4Items items, const Value& edits) {
    if (!edits.is_object()) return fail("Edits must be an object");
    for (const auto& [key, value] : edits.items()) {
        if (!is_field(key) && key != "__values" && key != "__custom" && key != "__artwork")
            return fail("Unknown metadata field");
    }
    const Mp4Items original = items;
    const Value current = summary_texts(items);
    auto values = media::optional_object_member(edits, "__values");
    if (!values) return values.failure();
    auto custom = media::optional_object_member(edits, "__custom");
    if (!custom) return custom.failure();

    for (const auto& row : media::key_table(media::TagType::Id3v2)) {
        const std::string name(row.name);
        const Value* edit = structured::findMember(edits, name);
        // A field that is also named in __values is left to its list there; the single text is not
        // even checked.
        if (!edit || (*values && (*values)->contains(name))) continue;
        if (!edit->is_string()) return fail("Fields must be strings");
        const auto& text = edit->get_ref<const std::string&>();
        // Compared before the support test, so a caller may send back every field as read:
        // unchanged read-only fields raise no error, and an item with several values is not
        // collapsed into one.
        if (text == current[name].get_ref<const std::string&>()) continue;
        if (text.size() > 65536 || text.find('\0') != std::string::npos) return fail("Invalid metadata field");
        if (!field_supported(items, name)) return fail(name + " has unsupported data; original preserved");
        if (name == "track" || name == "disc" || name == "bpm") {
            if (auto staged = stage_number(items, name, text); !staged) return staged.failure();
        } else {
            // An empty text becomes an empty list, which makes set_item remove the item and not
            // store an empty string.
            set_item(items, *field_item_key(name), text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text});
        }
    }

    if (*values) {
        for (const auto& [name, list] : (*values)->items()) {
            if (!media::is_multiple_value_field(name)) return fail("Unknown multiple-value field");
            auto texts = rich::parse_value_list(list);
            if (!texts) return texts.failure();
            if (!field_supported(items, name)) return fail("Multiple-value field contains unsupported data");
            const auto identity = *field_item_key(name);
            if (const Mp4Item* item = find_item(items, identity)) {
                auto now = item_text_values(*item);
                // An equal list is skipped because set_item would move the item to the end and
                // turn each value into a TextValue.
                if (now && *now == *texts) continue;
            }
            set_item(items, identity, std::move(*texts));
        }
    }

    if (*custom) {
        if ((*custom)->size() > 128) return fail("At most 128 custom edits are supported");
        std::set<std::string> seen;
        for (const auto& [name, list] : (*custom)->items()) {
            auto identity = parse_custom_name(name);
            if (!identity) return identity.failure();
            // Compares the full names, since two different keys can mean one item: "Foo" and
            // "----:com.apple.iTunes:Foo" give the same identity, and the later edit would
            // silently replace the earlier.
            if (!seen.insert(item_name_text(*identity)).second) return fail("Duplicate MP4 custom identity");
            auto texts = rich::parse_value_list(list);
            if (!texts) return texts.failure();
            if (const Mp4Item* item = find_item(items, *identity)) {
                auto now = item_text_values(*item);
                // An existing custom item with values that are not a valid text list fails the
                // edit, so its data is not overwritten.
                if (!now) return now.failure();
                if (*now == *texts) continue;
            }
            set_item(items, std::move(*identity), std::move(*texts));
        }
    }

    if (const Value* artwork = structured::findMember(edits, "__artwork")) {
        if (auto staged = stage_artwork(items, *artwork); !staged) return staged.failure();
    }
    return commit(stream, walk, items, original);
}

}  // namespace

// Null edits ask for the inspection, otherwise the edits are staged and committed. One walk serves
// the item load, the read-only mark and the commit, so the file is not walked again here.
Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits) {
    auto walk = walk_file(stream);
    if (!walk) return walk.failure();
    auto items = load_items(stream, *walk);
    if (!items) return items.failure();
    if (!edits) {
        auto document = inspect(*items);
        if (document && walk->unmodeled_data) mark_read_only_source(*document);
        return document;
    }
    return edit(stream, *walk, std::move(*items), *edits);
}

}  // namespace tagsmith::ilst
