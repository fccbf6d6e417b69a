// Format-based file names: placeholders, values, clean-up, extensions,
// reserved stems, limits, and the C entry that also serves smart renames.
#include <gtest/gtest.h>

#include <string>

#include "document_entry_reply.h"
#include "filename/filename_format.h"
#include "gcf/gcf_writer.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "zarn/tagsmith_names.h"

namespace {

using tagsmith::structured::compactJson;
using tagsmith::structured::JsonReader;
using tagsmith::structured::Value;

DocumentEntryReply process(const std::string& request) { return callDocumentEntry(tagsmith_filename_process, request); }

// The file name of a format request, or its error.
std::string nameOf(const Value& request) {
    // Calls the C++ function directly, without the parsing done by the C entry. Errors get a
    // prefix so that one table column can hold either outcome.
    auto result = tagsmith::filename::process_request(request);
    if (!result) return "error: " + result.error();
    // A success holds ok and filename and nothing else, so an additional member fails each row
    // that yields a name.
    EXPECT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)["ok"], true);
    return (*result)["filename"].get<std::string>();
}

Value formatRequest(const std::string& format, Value fields, const char* extension = nullptr) {
    Value request = Value::object({{"template", format}, {"fields", std::move(fields)}});
    // A null pointer leaves the member out, which selects mp3. An empty text is different: the
    // member is then present and refused.
    if (extension) request["extension"] = extension;
    return request;
}

// Some values differ from what they produce: the track 3/12 gives 3, and the provider is trimmed
// and put in upper case as ZK. No format here asks for composer.
const Value kSong = Value::object({{"artist", "Kestrel"}, {"title", "Nightfall"}, {"album", "Dusk"},
                                   {"year", "1999"}, {"track", "3/12"}, {"genre", "Pop"}, {"comment", "c"},
                                   {"ruzazidProvider", " zk "}, {"composer", "ignored"}});

// A long name counts only if it runs unbroken to the next percent sign. In "%artist - %title%" the
// spaces prevent that, so %a is taken as the short form, "rtist - " stays literal text, and
// %title% is then read as a long name.
TEST(FilenameFormat, FillsPlaceholders) {
    const struct {
        const char* name;
        const char* format;
        const char* result;
    } cases[] = {
        {"short forms", "%a - %t", "Kestrel - Nightfall.mp3"},
        {"adjacent short forms", "%a%t", "KestrelNightfall.mp3"},
        {"every short form", "%a %t %l %y %n %g %c %p", "Kestrel Nightfall Dusk 1999 3 Pop c ZK.mp3"},
        {"every long form", "%artist% %title% %album% %year% %track% %tracknumber% %genre% %comment% %provider% %karaokeprovider%",
         "Kestrel Nightfall Dusk 1999 3 3 Pop c ZK ZK.mp3"},
        {"text between percent signs is not a name", "%artist - %title%", "Kestrelrtist - Nightfall.mp3"},
        {"literal percent", "%t 100%%", "Nightfall 100%.mp3"},
        {"brackets are literal", "[%a]", "[Kestrel].mp3"},
        {"extension in the format is dropped", "%t.MP3", "Nightfall.mp3"},
        {"non-ASCII literal text", "%t \u00e9t\u00e9", "Nightfall \u00e9t\u00e9.mp3"},
        {"unsafe literal characters replaced", "%a: %t?", "Kestrel_ Nightfall_.mp3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nameOf(formatRequest(row.format, kSong)), row.result);
    }
}

// The rows also fix the order of the steps. Values are trimmed before controls are replaced, or
// the newline at the end of " Song \n" would leave an underscore. The extension goes before
// trailing dots: "Song..mp3" becomes "Song." and then "Song", to which .mp3 is added again.
TEST(FilenameFormat, CleansValuesAndNames) {
    const struct {
        const char* name;
        // Inserted values are not scanned for placeholders, so "50% $off" passes although the same
        // signs would be refused in a format.
        const char* format;
        Value fields;
        // The part up to the first dot decides whether a stem is reserved, without regard to case
        // or to white space before the dot. That is why "Con.live" gets an underscore in front
        // while "Console" does not.
        const char* result;
    } cases[] = {
        {"value with percent and dollar", "%t", {{"title", "50% $off"}}, "50% $off.mp3"},
        {"solidus replaced", "%a", {{"artist", "Black/White"}}, "Black_White.mp3"},
        {"question mark replaced", "%t", {{"title", "What?"}}, "What_.mp3"},
        {"controls replaced", "%t", {{"title", "a\tb\u0085c"}}, "a_b_c.mp3"},
        {"values trimmed", "%t", {{"title", "\u3000 Song \n"}}, "Song.mp3"},
        {"trailing dots and spaces dropped", "%t", {{"title", "Song . ."}}, "Song.mp3"},
        {"extension then dots dropped", "%t", {{"title", "Song..mp3"}}, "Song.mp3"},
        {"extension dropped only once", "%t", {{"title", "Song.mp3.mp3"}}, "Song.mp3.mp3"},
        {"reserved stem", "%t", {{"title", "con"}}, "_con.mp3"},
        {"reserved stem before a dot", "%t", {{"title", "Con.live"}}, "_Con.live.mp3"},
        {"reserved stem with white space", "%t", {{"title", "lpt9 \u00a0.x"}}, "_lpt9 \u00a0.x.mp3"},
        {"not a reserved stem", "%t", {{"title", "Console"}}, "Console.mp3"},
        {"COM0 is allowed", "%t", {{"title", "COM0"}}, "COM0.mp3"},
        {"track without total", "%n", {{"track", "7"}}, "7.mp3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nameOf(formatRequest(row.format, row.fields)), row.result);
    }
}

// A text is matched without regard to case and written in lower case. It has to be the bare
// extension, so a leading dot is refused.
TEST(FilenameFormat, ChoosesTheExtension) {
    const Value fields = {{"title", "Song"}};
    EXPECT_EQ(nameOf(formatRequest("%t", fields, "FLAC")), "Song.flac");
    EXPECT_EQ(nameOf(formatRequest("%t", fields, "mp+")), "Song.mp+");
    EXPECT_EQ(nameOf(formatRequest("%t", fields, ".mp3")), "error: Unsupported audio extension");
    EXPECT_EQ(nameOf(formatRequest("%t", fields, "")), "error: Unsupported audio extension");
    EXPECT_EQ(nameOf(formatRequest("%t", fields, "txt")), "error: Unsupported audio extension");
    Value numeric = formatRequest("%t", fields);
    // The wrong type falls back to mp3, whereas a text that is not a known extension is an error.
    numeric["extension"] = 3;
    EXPECT_EQ(nameOf(numeric), "Song.mp3") << "an extension that is not text means mp3";
}

// Size rows sit at the edge of their limits. The format of "%t" and 511 letters has 513 bytes, and
// two values of 2049 bytes make 4098, over 4096. The limit of 240 includes the extension: 236
// letters and ".mp3" just fit, 237 do not.
TEST(FilenameFormat, RefusesBadFormatsAndFields) {
    const Value fields = {{"title", "Song"}, {"artist", "A"}};
    const struct {
        // Two rows show what is checked first: an unknown placeholder is reported before a missing
        // field, and a value that is far too long does no harm while the format does not use its
        // field.
        const char* name;
        Value request;
        // An empty text means that the request must succeed, whatever name it gives.
        const char* error;
    } cases[] = {
        {"no format", Value::object({{"fields", fields}}), "Provide a filename format"},
        {"format not text", Value::object({{"template", 1}, {"fields", fields}}), "Provide a filename format"},
        {"not an object", Value::array({1}), "Provide a filename format"},
        {"empty format", formatRequest("", fields), "Filename formats must contain 1\u2013512 UTF-8 bytes and no control characters"},
        {"format over 512 bytes", formatRequest("%t" + std::string(511, 'x'), fields),
         "Filename formats must contain 1\u2013512 UTF-8 bytes and no control characters"},
        {"C1 control in the format", formatRequest("%t\u009f", fields),
         "Filename formats must contain 1\u2013512 UTF-8 bytes and no control characters"},
        {"fields missing", Value::object({{"template", "%t"}}), "Provide metadata fields"},
        {"fields a list", formatRequest("%t", Value::array()), "Provide metadata fields"},
        {"percent at the end", formatRequest("100%", fields), "Use %% for a literal percent sign"},
        {"only a literal percent", formatRequest("100%%", fields), "Include at least one field, such as %a or %t"},
        {"no placeholder", formatRequest("song", fields), "Include at least one field, such as %a or %t"},
        {"unknown long name", formatRequest("%ruzazidProvider%", fields), "Unknown filename placeholder: %ruzazidProvider%"},
        {"long names are lower case", formatRequest("%Artist%", fields), "Unknown filename placeholder: %Artist%"},
        {"unknown short form", formatRequest("%A", fields), "Unknown filename placeholder: %A"},
        {"unknown non-ASCII short form", formatRequest("%\u00e9", fields), "Unknown filename placeholder: %\u00e9"},
        {"Winamp function", formatRequest("%a $title", fields),
         "Winamp functions are not supported. Brackets are literal characters, not optional groups"},
        {"missing fields sorted", formatRequest("%t %a %l", Value::object()), "Fill these fields before saving: album, artist, title"},
        {"missing field named once", formatRequest("%t %title%", {{"title", " "}}), "Fill these fields before saving: title"},
        {"number for a year", formatRequest("%t %y", {{"title", "a"}, {"year", 1999}}), "Fill these fields before saving: year"},
        {"empty after clean-up", formatRequest("%t", {{"title", "..."}}), "The format produces an empty filename"},
        {"only the extension", formatRequest("%t", {{"title", ".MP3"}}), "The format produces an empty filename"},
        {"value with NUL", formatRequest("%t", {{"title", std::string("a\0b", 3)}}), "Metadata value exceeds filename input bounds"},
        {"value over 64 KiB", formatRequest("%t", {{"title", std::string(65537, 'a')}}), "Metadata value exceeds filename input bounds"},
        {"bad value of an unused field passes", formatRequest("%t", {{"title", "a"}, {"artist", std::string(65537, 'a')}}), ""},
        {"provider too long", formatRequest("%p", {{"ruzazidProvider", "abcd"}}), "Ruzazid provider must be 1\u20133 ASCII letters or digits"},
        {"provider with a hyphen", formatRequest("%p", {{"ruzazidProvider", "a-b"}}), "Ruzazid provider must be 1\u20133 ASCII letters or digits"},
        {"name under construction over 4096 bytes", formatRequest("%t%t", {{"title", std::string(2049, 'a')}}),
         "Generated filename is too long. Choose shorter fields or a shorter format"},
        {"finished name over 240 bytes", formatRequest("%t", {{"title", std::string(237, 'a')}}),
         "Generated filename exceeds 240 UTF-8 bytes. Choose shorter fields or a shorter format"},
        {"finished name at 240 bytes", formatRequest("%t", {{"title", std::string(236, 'a')}}), ""},
        {"first failure wins", formatRequest("%x %t", Value::object()), "Unknown filename placeholder: %x"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = nameOf(row.request);
        // Searching backwards from position 0 can only match at the very start, so npos means that
        // the result is not an error.
        if (*row.error == '\0') EXPECT_EQ(name.rfind("error: ", 0), std::string::npos) << name;
        else EXPECT_EQ(name, std::string("error: ") + row.error);
    }
}

// Replies are compared as whole texts, so the order of the members and the compact spacing are
// part of what is checked.
TEST(FilenameEntry, AnswersThroughTheCallback) {
    EXPECT_EQ(process(R"({"template":"%a - %t","fields":{"artist":"Kestrel","title":"Nightfall"}})").report,
              R"({"ok":true,"filename":"Kestrel - Nightfall.mp3"})");
    const std::string gcf = *tagsmith::gcf::GcfWriter::write(Value::parse(R"({"template":"%t","fields":{"title":"Song"}})"));
    // Makes sure that the next call really hands over GCF and not JSON; the reply is JSON all the
    // same.
    ASSERT_EQ(gcf.rfind("GCF", 0), 0u);
    EXPECT_EQ(process(gcf).report, R"({"ok":true,"filename":"Song.mp3"})");
    EXPECT_EQ(process(R"({"template":"%t","fields":{}})").report,
              R"({"ok":false,"error":"Fill these fields before saving: title"})");
    // An empty request gets as far as the parser, while the null pointer further down is refused
    // as a buffer.
    EXPECT_EQ(process("").report, R"({"ok":false,"error":"EOF while parsing a value at line 1 column 0"})");
    // The suffix lands between stem and extension: "a.mp3" with "b" gives "ab.mp3".
    EXPECT_EQ(process(R"({"action":"smart","name":"a.mp3","rules":{"suffix":"b"}})").report,
              R"({"ok":true,"filename":"ab.mp3"})");
    EXPECT_EQ(process(R"({"action":"Smart","template":"%t","fields":{"title":"x"}})").report,
              R"({"ok":true,"filename":"x.mp3"})")
        << "only the exact action is a smart request";

    DocumentEntryReply reply;
    tagsmith_filename_process(nullptr, 0, recordDocumentReply, &reply);
    EXPECT_EQ(reply.report, R"({"ok":false,"error":"Invalid filename request buffer"})");
    // One byte over the limit of 524,288. The answer is the buffer error and not a parse error for
    // blank text, so the length is checked before parsing.
    EXPECT_EQ(process(std::string(524289, ' ')).report, R"({"ok":false,"error":"Invalid filename request buffer"})");
    std::string atLimit = R"({"template":"%t","fields":{"title":"x"}})";
    // Trailing spaces are valid white space in JSON, so they bring the request to exactly the
    // limit without changing its meaning.
    atLimit.resize(524288, ' ');
    EXPECT_EQ(process(atLimit).report, R"({"ok":true,"filename":"x.mp3"})");

    DocumentEntryReply none;
    // The request is valid and the reply object is still passed as context, so the missing
    // callback is the one thing that differs. The call has to return without reporting anything.
    tagsmith_filename_process(reinterpret_cast<const uint8_t*>(atLimit.data()), atLimit.size(), nullptr, &none);
    EXPECT_EQ(none.calls, 0);
}

}  // namespace
