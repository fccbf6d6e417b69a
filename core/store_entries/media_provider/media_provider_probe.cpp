/*
 * Opens a media file, reads its first ten bytes and chooses one of two routes to a provider code.
 * A head that starts an ID3 tag leads to a direct read of that tag; otherwise the extension
 * decides whether the tag library inspects the stream and hands a JSON report to a callback, which
 * providerFromInspection then judges. Both routes share one open file, so its position matters:
 * the tag route continues right after the head, while the inspection route rewinds first. Open,
 * read and parse failures end as none.
 */
#include "media_provider/media_provider_probe.h"

#include <array>
#include <filesystem>
#include <optional>

#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "media_import/media_kind.h"
#include "media_provider/media_file_stream.h"
#include "providers/provider_codes.h"
#include "structured/json_reader.h"
#include "text/ascii_case.h"
#include "text/utf8.h"
#include "zarn/tagsmith_media.h"

namespace zarn::core {
namespace {

using tagsmith::structured::Value;

constexpr std::string_view kProviderKey = "RUZAZID_PROVIDER";
constexpr std::string_view kMp4ProviderKey = "----:com.apple.iTunes:RUZAZID_PROVIDER";
// Lower case and with the dot, because hasInspectedExtension compares them exactly with an
// extension it has already lowered.
constexpr std::array<std::string_view, 5> kInspectedExtensions = {".m4a", ".mp4", ".wav", ".ogg", ".flac"};
// An ID3v2 header is ten bytes long, so one read serves both to recognise the tag and to learn its
// length.
constexpr size_t kHeadLength = 10;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// Files whose style names no exact spelling (Vorbis comments report
// "vorbis") match the key in any letter case.
bool isProviderKey(std::optional<std::string_view> style, std::string_view key) {
    // An empty optional equals no literal, so a missing style falls through to the
    // case-insensitive comparison below.
    if (style == "id3" || style == "caf") return key == kProviderKey;
    if (style == "mp4") return key == kProviderKey || key == kMp4ProviderKey;
    return equalsIgnoringAsciiCase(key, kProviderKey);
}

bool hasInspectedExtension(std::string_view path) {
    const std::string extension = lowerExtensionOf(std::filesystem::path(std::string(path)));
    for (std::string_view known : kInspectedExtensions)
        if (extension == known) return true;
    return false;
}

// The leading tag read whole and its TXXX frames looked up; the header has
// been read already.
MediaProviderOutcome fromId3Tag(platform::RegularFile& file, const std::array<uint8_t, kHeadLength>& head) {
    auto tagLength = tagsmith::lib::parseId3Header(head);
    // The length counts the header as well. A smaller value would make the subtraction below wrap
    // and the head overrun the buffer.
    if (!tagLength || *tagLength < kHeadLength) return MediaProviderOutcome::none();
    tagsmith::Bytes tag(static_cast<size_t>(*tagLength));
    std::copy(head.begin(), head.end(), tag.begin());
    // Continues at byte 10, where the caller's read stopped: a 110-byte tag asks for 100 more, and
    // a shorter answer means a truncated file.
    auto rest = file.readFully(tag.data() + kHeadLength, tag.size() - kHeadLength);
    if (!rest || *rest != tag.size() - kHeadLength) return MediaProviderOutcome::none();
    auto parsed = tagsmith::lib::readBasicFields(tag);
    // Presence is tested apart from the value, so a missing field gives none while a field without
    // a usable value gives invalid.
    if (!parsed || !tagsmith::providers::has_provider_field(parsed->frames)) return MediaProviderOutcome::none();
    std::optional<std::string> code = tagsmith::providers::find_provider_value(parsed->frames);
    return code ? MediaProviderOutcome::of(std::move(*code)) : MediaProviderOutcome::invalid();
}

// Keeps the one document the inspection answered; its error text is not
// needed, since every failure means "no code".
void receiveInspectionDocument(const char* report, size_t length, const uint8_t*, size_t, void* holder) noexcept {
    auto& document = *static_cast<std::optional<Value>*>(holder);
    // Cleared first, so a null, badly encoded or unparsable report leaves the holder empty.
    document.reset();
    if (report == nullptr) return;
    const std::string_view text(report, length);
    if (!isValidUtf8(text)) return;
    auto read = tagsmith::structured::JsonReader::read(text);
    if (read) document = std::move(*read);
}

}  // namespace

MediaProviderOutcome providerFromInspection(const Value& document) {
    const Value* ok = tagsmith::structured::findMember(document, "ok");
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) return MediaProviderOutcome::none();
    std::optional<std::string_view> style;
    const Value* styleValue = tagsmith::structured::findMember(document, "customNameStyle");
    // The three styles that isProviderKey knows have three letters; a longer one such as vorbis
    // stays unset and gets the lenient match. The view borrows from the document.
    if (styleValue != nullptr && styleValue->is_string() && styleValue->get_ref<const std::string&>().size() == 3)
        style = styleValue->get_ref<const std::string&>();
    const Value* custom = tagsmith::structured::findMember(document, "custom");
    if (custom == nullptr || !custom->is_array()) return MediaProviderOutcome::none();

    std::optional<MediaProviderOutcome> first;
    for (const Value& field : *custom) {
        const Value* keyValue = tagsmith::structured::findMember(field, "key");
        std::string_view key;
        if (keyValue != nullptr && keyValue->is_string()) key = keyValue->get_ref<const std::string&>();
        if (!isProviderKey(style, key)) continue;
        // A second matching key is invalid whatever its values are, which is why the loop goes on
        // after the first match.
        if (first) return MediaProviderOutcome::invalid();
        const Value* values = tagsmith::structured::findMember(field, "values");
        if (values == nullptr || !values->is_array()) return MediaProviderOutcome::none();
        if (values->size() != 1) return MediaProviderOutcome::invalid();
        const Value& value = values->front();
        std::optional<std::string> code;
        // A value that is not a string leaves the code empty and so becomes invalid on the next
        // line.
        if (value.is_string()) code = tagsmith::providers::normalize_code(value.get_ref<const std::string&>());
        first = code ? MediaProviderOutcome::of(std::move(*code)) : MediaProviderOutcome::invalid();
    }
    return first.value_or(MediaProviderOutcome::none());
}

MediaProviderOutcome readMediaProviderCode(std::string_view path) {
    auto opened = platform::RegularFile::open(std::filesystem::path(std::string(path)));
    if (!opened) return MediaProviderOutcome::none();
    MediaFileStream stream{std::move(*opened)};

    std::array<uint8_t, kHeadLength> head{};
    auto read = stream.file.readFully(head.data(), head.size());
    if (!read || *read < head.size()) return MediaProviderOutcome::none();
    // Content outranks the name: a tagged file takes this route whatever its extension.
    if (tagsmith::lib::beginsWithId3(head)) return fromId3Tag(stream.file, head);
    if (!hasInspectedExtension(path)) return MediaProviderOutcome::none();

    // The head read moved the position to byte 10, and the inspection has to see the file from its
    // start.
    if (!stream.file.seek(0)) return MediaProviderOutcome::none();
    std::optional<Value> document;
    tagsmith_media_process(mediaFileStream, &stream, nullptr, 0, receiveInspectionDocument, &document);
    if (!document) return MediaProviderOutcome::none();
    return providerFromInspection(*document);
}

}  // namespace zarn::core
