/*
 * Builds a file name from a request object, or hands the request to the smart rules when its
 * action says so. The template is scanned once from left to right, appending literals and trimmed
 * field values to one name and collecting the fields that turned out empty. Only then are missing
 * fields reported, characters replaced, ends trimmed, a repeated extension removed, a device name
 * prefixed and the extension added, in that order, as each step works on what the one before left.
 */
#include "filename/filename_format.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include "filename/name_characters.h"
#include "providers/provider_codes.h"
#include "smart_names/smart_rules.h"
#include "unicode/code_points.h"

namespace tagsmith::filename {

namespace {

// The limits count bytes: the template, one metadata value, the name during the scan, and the
// finished name with its extension.
constexpr size_t kTemplateLimit = 512;
constexpr size_t kValueLimit = 65536;
constexpr size_t kNameLimit = 4096;
constexpr size_t kFinishedLimit = 240;

constexpr std::array<std::string_view, 30> kAudioExtensions = {
    "mp3", "flac", "m4a", "m4b", "mp4", "aac", "wav", "wave", "aif", "aiff", "aifc", "ogg", "oga", "opus", "spx",
    "ape", "mpc", "mp+", "wv",  "wma", "asf", "caf", "dsf", "dff", "mp2", "ac3", "eac3", "ec3", "tta", "tak"};

struct Placeholder {
    std::string_view name;
    std::string_view field;
};

// Names are matched exactly and in lower case, so "%Artist%" is refused as unknown.
constexpr std::array<Placeholder, 18> kPlaceholders = {{
    {"a", "artist"},      {"artist", "artist"}, {"t", "title"},        {"title", "title"},
    {"l", "album"},       {"album", "album"},   {"y", "year"},         {"year", "year"},
    {"n", "track"},       {"track", "track"},   {"tracknumber", "track"}, {"g", "genre"},
    {"genre", "genre"},   {"c", "comment"},     {"comment", "comment"}, {"p", "ruzazidProvider"},
    {"provider", "ruzazidProvider"}, {"karaokeprovider", "ruzazidProvider"},
}};

// Changes ASCII letters only, so the text keeps its length and offsets stay valid for the
// original.
std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The name under construction and the fields its placeholders used.
struct Scan {
    std::string name;
    // A set, so a field used twice is named once in the message.
    std::set<std::string, std::less<>> missing;
    bool usedPlaceholder = false;
};

// A field that is absent, not a string or blank after trimming is noted as missing and the scan
// goes on, so that one message can name them all. A value out of bounds or a bad provider code
// stops it at once.
Status appendValue(Scan& scan, std::string_view field, const structured::Value& fields) {
    scan.usedPlaceholder = true;
    std::string_view value;
    const auto found = fields.find(field);
    if (found != fields.end() && found->is_string()) {
        value = found->get_ref<const std::string&>();
        if (value.size() > kValueLimit || value.find('\0') != std::string_view::npos)
            return fail("Metadata value exceeds filename input bounds");
    }
    // Drops the total: "3/12" gives "3". Without a slash find returns npos and the value stays
    // whole.
    if (field == "track") value = value.substr(0, value.find('/'));
    value = unicode::trimWhiteSpace(value);
    if (value.empty()) {
        scan.missing.emplace(field);
        return Done{};
    }
    if (field == "ruzazidProvider") {
        const std::optional<std::string> code = providers::normalize_code(value);
        if (!code) return fail("Ruzazid provider must be 1\u20133 ASCII letters or digits");
        scan.name += *code;
    } else {
        scan.name += value;
    }
    if (scan.name.size() > kNameLimit)
        return fail("Generated filename is too long. Choose shorter fields or a shorter format");
    return Done{};
}

Status scanTemplate(std::string_view format, const structured::Value& fields, Scan& scan) {
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '$') return fail("Winamp functions are not supported. Brackets are literal characters, not optional groups");
        if (c != '%') {
            size_t next = i;
            unicode::nextCodePoint(format, next);
            scan.name.append(format.substr(i, next - i));
            i = next;
            continue;
        }
        if (i + 1 == format.size()) return fail("Use %% for a literal percent sign");
        if (format[i + 1] == '%') {
            scan.name += '%';
            i += 2;
            continue;
        }
        const size_t close = format.find('%', i + 1);
        // Two letters are the minimum for the long form, so "%a%t" reads as two short names. In
        // "%a - %t" the text up to the next percent sign is not all letters, which also leads to
        // the short form.
        if (close != std::string_view::npos && close - i - 1 >= 2) {
            const std::string_view between = format.substr(i + 1, close - i - 1);
            bool letters = true;
            for (char b : between) letters = letters && isAsciiLetter(b);
            if (letters) {
                const auto field = placeholder_field(between);
                if (!field) return fail("Unknown filename placeholder: %" + std::string(between) + "%");
                if (auto appended = appendValue(scan, *field, fields); !appended) return appended;
                i = close + 1;
                continue;
            }
        }
        // Takes a whole character, so that an unknown name of several bytes appears intact in the
        // message.
        size_t next = i + 1;
        unicode::nextCodePoint(format, next);
        const std::string_view shortName = format.substr(i + 1, next - i - 1);
        const auto field = placeholder_field(shortName);
        if (!field) return fail("Unknown filename placeholder: %" + std::string(shortName));
        if (auto appended = appendValue(scan, *field, fields); !appended) return appended;
        i = next;
    }
    return Done{};
}

// Strips full stops and spaces in any mixture: "Song. ." becomes "Song". The result is a view into
// the argument, which must outlive it.
std::string_view trimEnds(std::string_view name) {
    name = unicode::trimWhiteSpace(name);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

}  // namespace

std::optional<std::string_view> placeholder_field(std::string_view name) {
    for (const Placeholder& placeholder : kPlaceholders)
        if (placeholder.name == name) return placeholder.field;
    return std::nullopt;
}

Outcome<structured::Value> process_request(const structured::Value& request) {
    static const structured::Value kNoKeys = structured::Value::object();
    const structured::Value& object = request.is_object() ? request : kNoKeys;
    const auto action = object.find("action");
    if (action != object.end() && action->is_string() && *action == "smart") return smart_names::apply_rules(object);

    const auto format = object.find("template");
    if (format == object.end() || !format->is_string()) return fail("Provide a filename format");
    const std::string_view formatText = format->get_ref<const std::string&>();
    if (formatText.empty() || formatText.size() > kTemplateLimit || hasControlCharacter(formatText))
        return fail("Filename formats must contain 1\u2013512 UTF-8 bytes and no control characters");

    const auto extension = object.find("extension");
    // A missing or non-string extension counts as "mp3". The list has no dots, so ".mp3" is
    // refused.
    const std::string lowered = lowerAscii(
        extension != object.end() && extension->is_string() ? extension->get_ref<const std::string&>() : "mp3");
    bool known = false;
    for (std::string_view audio : kAudioExtensions) known = known || audio == lowered;
    if (!known) return fail("Unsupported audio extension");
    const std::string extensionText = "." + lowered;

    const auto fields = object.find("fields");
    if (fields == object.end() || !fields->is_object()) return fail("Provide metadata fields");

    Scan scan;
    if (auto scanned = scanTemplate(formatText, *fields, scan); !scanned) return scanned.failure();
    if (!scan.usedPlaceholder) return fail("Include at least one field, such as %a or %t");
    if (!scan.missing.empty()) {
        std::string list;
        for (const std::string& field : scan.missing) list += (list.empty() ? "" : ", ") + field;
        return fail("Fill these fields before saving: " + list);
    }

    // name is a view into this string, which therefore has to stay alive and unchanged until
    // finished is built.
    const std::string replaced = clean_characters(scan.name);
    std::string_view name = trimEnds(replaced);
    // Keeps the extension from being doubled: "Song .MP3" becomes "Song" before ".mp3" is added.
    // Trimming again removes the space that the cut exposed.
    if (lowerAscii(name).ends_with(extensionText)) name = trimEnds(name.substr(0, name.size() - extensionText.size()));
    if (name.empty()) return fail("The format produces an empty filename");
    // Runs after the trimming, which can expose a device name: "CON." becomes "CON" and then
    // "_CON.mp3".
    std::string finished = hasReservedDeviceStem(name) ? "_" + std::string(name) : std::string(name);
    finished += extensionText;
    if (finished.size() > kFinishedLimit)
        return fail("Generated filename exceeds 240 UTF-8 bytes. Choose shorter fields or a shorter format");

    structured::Value result = structured::Value::object();
    structured::appendMember(result, "ok", true);
    structured::appendMember(result, "filename", std::move(finished));
    return result;
}

}  // namespace tagsmith::filename
