/*
 * Checks how provider text becomes a catalogue code, from a bare string through bracketed titles
 * to ID3 user text frames. Normalizing looks at the form alone, and catalogue membership is a
 * separate test: brackets in a title need both, because other text can look like a code, while a
 * dedicated provider frame needs only the form. Hand-built frame lists cover the odd cases, and
 * tags saved by mutagen then pass through the tag reader into the same two lookups.
 */
#include "providers/provider_codes.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/basic_fields_reader.h"
#include "providers/provider_catalog.h"

namespace tagsmith::providers {
namespace {

namespace fs = std::filesystem;

// Surrounding spaces are trimmed and letters raised to upper case before the form is judged. "ZZ"
// passes although the catalogue lacks it, and "a1" shows that digits count. Four characters, a
// hyphen, a non-ASCII letter or a byte that is no valid UTF-8 give no code rather than a shortened
// one.
TEST(ProviderCodesTest, NormalizesCodesOnTheirFormAlone) {
    struct Case {
        std::string text;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"  sc ", "SC"}, {"a1", "A1"}, {"ZZ", "ZZ"}, {"", std::nullopt}, {"   ", std::nullopt},
        {"ABCD", std::nullopt}, {"S-C", std::nullopt}, {"\xC3\xA9t", std::nullopt}, {"\xFF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_code(c.text), c.code) << c.text;
}

TEST(ProviderCodesTest, CatalogueHoldsTheShippedEntriesInOrder) {
    const structured::Value& document = catalog();
    ASSERT_TRUE(document.is_object());
    std::vector<std::string> members;
    for (const auto& [key, value] : document.items()) members.push_back(key);
    // The keys are not in alphabetical order, so this also shows that parsing keeps the order of
    // the source.
    EXPECT_EQ(members, (std::vector<std::string>{"schemaVersion", "researchDate", "providers"}));
    EXPECT_EQ(document["schemaVersion"], 1);
    EXPECT_EQ(document["researchDate"], "2026-10-04");
    const structured::Value& entries = document["providers"];
    ASSERT_EQ(entries.size(), 37u);
    const std::vector<std::string> entryMembers{"code", "name", "kind", "basis", "source", "evidence", "note"};
    for (const structured::Value& entry : entries) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items()) {
            keys.push_back(key);
            // Values must be strings throughout; the lookup test below reads the code as one
            // without checking its type.
            EXPECT_TRUE(value.is_string()) << key;
        }
        EXPECT_EQ(keys, entryMembers);
    }
    EXPECT_EQ(entries.front()["code"], "SC");
    EXPECT_EQ(entries[9]["name"], "Party Tyme / Sybersound");
    EXPECT_EQ(entries[35]["note"],
              "Research redirected to Ruzazid Downloads / Mr Entertainer. Prefer the original recording label when "
              "known.");
    // An entry with nothing to add has an empty note, not a missing one, which keeps the key list
    // the same for all entries.
    EXPECT_EQ(entries[2]["note"], "");
    EXPECT_EQ(entries.back()["code"], "BKD");
    // Comparing addresses and not contents is what shows that the second call returns the same
    // object. The reference taken at the start therefore stays valid.
    EXPECT_EQ(&catalog(), &document);  // parsed once
}

TEST(ProviderCodesTest, KnowsExactlyTheCatalogueCodes) {
    for (const structured::Value& entry : catalog()["providers"])
        EXPECT_TRUE(is_known_code(entry["code"].get<std::string>())) << entry["code"];
    // The lookup neither changes case nor trims, so callers have to normalize first. Full provider
    // names are not accepted either.
    EXPECT_FALSE(is_known_code("sc"));
    EXPECT_FALSE(is_known_code("XYZ"));
    EXPECT_FALSE(is_known_code("Sound Choice"));
    EXPECT_FALSE(is_known_code("SC "));
    EXPECT_FALSE(is_known_code(""));
}

// The second argument is the text as it stood in the brackets, and case is the only difference
// allowed. " SC" would normalize to SC but is refused here, as is a trailing ideographic space.
// "ZZ" has the right form and fails on the catalogue, and without a code there is nothing to
// accept.
TEST(ProviderCodesTest, AcceptsABracketCodeOnlyAsWrittenAndKnown) {
    EXPECT_EQ(accept_bracket_code("SC", "SC"), "SC");
    EXPECT_EQ(accept_bracket_code("SC", "sc"), "SC");
    EXPECT_EQ(accept_bracket_code("SC", " SC"), std::nullopt);
    EXPECT_EQ(accept_bracket_code("SC", "SC\u3000"), std::nullopt);
    EXPECT_EQ(accept_bracket_code("ZZ", "ZZ"), std::nullopt);
    EXPECT_EQ(accept_bracket_code(std::nullopt, "SC"), std::nullopt);
}

TEST(ProviderCodesTest, FindsABracketedCatalogueCodeAtEitherEnd) {
    struct Case {
        std::string text;
        std::string rest;
        std::optional<std::string> code;
    };
    // A code is taken only when the result is clear. "[SC]" alone would leave no title, and codes
    // at both ends or two in a row leave the choice open, so the text keeps its brackets. Trimming
    // knows Unicode spaces: the no-break space and the em space around "[kcd]" disappear. Without
    // a code the text is still trimmed, as " plain " shows.
    const Case cases[] = {
        {"  Title [sc]  ", "Title", "SC"},
        {"[SC]Title", "Title", "SC"},
        {"[dk] Artist - Title", "Artist - Title", "DK"},
        {"[SC]", "[SC]", std::nullopt},
        {"Title ]SC[", "Title ]SC[", std::nullopt},
        {"Title [ZZ]", "Title [ZZ]", std::nullopt},
        {"Title [ SC]", "Title [ SC]", std::nullopt},
        {"Title [SC ]", "Title [SC ]", std::nullopt},
        {"Title [XYZ]", "Title [XYZ]", std::nullopt},
        {"Title\u00A0[kcd]\u2003", "Title", "KCD"},
        {"[SC] [SC]", "[SC] [SC]", std::nullopt},
        {"Title []", "Title []", std::nullopt},
        {"A \xFF [SC]", "A \xFF [SC]", std::nullopt},
        {"Artist [SC] - Title", "Artist [SC] - Title", std::nullopt},
        {"Title [SC] [DK]", "Title [SC] [DK]", std::nullopt},
        {" plain ", "plain", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto [rest, code] = code_from_brackets(c.text);
        // Both halves are compared, since a rejected code must also leave its brackets in the
        // title.
        EXPECT_EQ(rest, c.rest) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

using lib::Id3FrameRecord;

// Takes the body as a string because that can hold NUL bytes; the flags default to zero, the plain
// state in which a value may be read.
Id3FrameRecord frame(std::string id, std::string body, uint8_t status = 0, uint8_t format = 0) {
    Id3FrameRecord f;
    f.id = std::move(id);
    f.body.assign(body.begin(), body.end());
    f.statusFlags = status;
    f.formatFlags = format;
    return f;
}

// A UTF-8 user text frame.
Id3FrameRecord txxx(const std::string& description, const std::string& value, uint8_t status = 0,
                    uint8_t format = 0) {
    // The layout is the encoding byte (3 for UTF-8), the description, a NUL and the value. The NUL
    // is built as a one-character string, because appending the literal "\0" would add nothing.
    return frame("TXXX", std::string("\x03") + description + std::string(1, '\0') + value, status, format);
}

// Presence and value are separate answers, so a caller can tell a missing field from one that
// exists but cannot be used.
TEST(ProviderCodesTest, ReadsTheOneProviderFrameOfAFrameList) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<Id3FrameRecord> frames;
        bool present;
        std::optional<std::string> code;
    };
    // Any flag, a second matching frame or two values in one frame gives no code, even if the
    // values agree. Descriptions are matched exactly, including case and trailing spaces. A frame
    // that cannot be decoded counts neither as present nor as a duplicate, so the good one after
    // it is still read. Bodies with inner NULs use the s suffix; a plain literal would end at the
    // first one.
    const Case cases[] = {
        {"no frames", {}, false, std::nullopt},
        {"one frame", {frame("TIT2", "\x03Title"), txxx("RUZAZID_PROVIDER", " sbi ")}, true, "SBI"},
        {"a code outside the catalogue", {txxx("RUZAZID_PROVIDER", "ZZ")}, true, "ZZ"},
        {"among other user texts", {txxx("CATALOGNUMBER", "SC"), txxx("RUZAZID_PROVIDER", "dk"), txxx("X", "Y")},
         true, "DK"},
        {"status flag", {txxx("RUZAZID_PROVIDER", "SC", 0x40)}, true, std::nullopt},
        {"format flag", {txxx("RUZAZID_PROVIDER", "SC", 0, 0x01)}, true, std::nullopt},
        {"two equal frames", {txxx("RUZAZID_PROVIDER", "SC"), txxx("RUZAZID_PROVIDER", "SC")}, true, std::nullopt},
        {"a second frame that is flagged", {txxx("RUZAZID_PROVIDER", "SC"), txxx("RUZAZID_PROVIDER", "SC", 0x20)},
         true, std::nullopt},
        {"four letters", {txxx("RUZAZID_PROVIDER", "ABCD")}, true, std::nullopt},
        {"a bad value stops before a good one", {txxx("RUZAZID_PROVIDER", "S-C"), txxx("RUZAZID_PROVIDER", "SC")},
         true, std::nullopt},
        {"two values in one frame", {txxx("RUZAZID_PROVIDER", "SC\0DK"s)}, true, std::nullopt},
        {"an empty value", {txxx("RUZAZID_PROVIDER", "")}, true, std::nullopt},
        {"lower-case description", {txxx("ruzazid_provider", "SC")}, false, std::nullopt},
        {"description with a trailing space", {txxx("RUZAZID_PROVIDER ", "SC")}, false, std::nullopt},
        {"another frame identifier", {frame("TXX1", "\x03RUZAZID_PROVIDER\0SC"s)}, false, std::nullopt},
        {"an undecodable frame is skipped",
         {frame("TXXX", "\x03RUZAZID_PROVIDER\0\xFF"s), txxx("RUZAZID_PROVIDER", "SC")}, true, "SC"},
        {"a frame without a description terminator", {frame("TXXX", "\x03RUZAZID_PROVIDER")}, false, std::nullopt},
        {"an empty TXXX body", {frame("TXXX", "")}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_provider_field(c.frames), c.present);
        EXPECT_EQ(find_provider_value(c.frames), c.code);
    }
}

// Tags written by python3-mutagen, read by the tag library as the media scan does.
TEST(ProviderCodesTest, ReadsProviderFramesWrittenByMutagen) {
    // A missing mutagen skips the test instead of failing it, since the tool is not part of the
    // code under test.
    if (std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-mutagen is not installed";
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tagsmith-providers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string dir = folder.string();
    // The destructor removes the folder on each way out, including the early return of a failed
    // assertion.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{folder};
    // `tag` saves an ordinary tag; `doubled` lays out two provider frames by
    // hand, since mutagen keeps one frame per description.
    std::ofstream(folder / "make.py") << R"(
import sys
from mutagen.id3 import ID3, TIT2, TXXX
from mutagen.id3._tags import save_frame, ID3SaveConfig
from mutagen.id3._util import BitPaddedInt
out = sys.argv[1]
def tag(name, version, frames):
    path = out + '/' + name
    open(path, 'wb').close()
    t = ID3()
    t.add(TIT2(encoding=3, text=['Title']))
    for f in frames:
        t.add(f)
    t.save(path, v2_version=version, v23_sep=None)
def doubled(name, version, values):
    config = ID3SaveConfig(version, None)
    body = b''.join(save_frame(TXXX(encoding=3, desc='RUZAZID_PROVIDER', text=[v]), config=config) for v in values)
    size = BitPaddedInt.to_str(len(body), width=4)
    open(out + '/' + name, 'wb').write(b'ID3' + bytes([version, 0, 0]) + size + body)
P = 'RUZAZID_PROVIDER'
tag('v23_utf16.id3', 3, [TXXX(encoding=1, desc=P, text=['sc'])])
tag('v23_latin1.id3', 3, [TXXX(encoding=0, desc=P, text=['dk'])])
tag('v24_utf8.id3', 4, [TXXX(encoding=3, desc=P, text=[' sbi '])])
tag('v24_utf16.id3', 4, [TXXX(encoding=1, desc=P, text=['Zm'])])
tag('v24_utf16be.id3', 4, [TXXX(encoding=2, desc=P, text=['kv'])])
tag('v24_bad_value.id3', 4, [TXXX(encoding=3, desc=P, text=['ABCD'])])
tag('v24_two_values.id3', 4, [TXXX(encoding=3, desc=P, text=['SC', 'DK'])])
tag('v23_two_values.id3', 3, [TXXX(encoding=1, desc=P, text=['SC', 'DK'])])
tag('v24_other_descriptions.id3', 4, [TXXX(encoding=3, desc='CATALOGNUMBER', text=['SC']),
                                      TXXX(encoding=3, desc='ruzazid_provider', text=['SC'])])
tag('v24_among_others.id3', 4, [TXXX(encoding=3, desc='CATALOGNUMBER', text=['123']),
                                TXXX(encoding=1, desc=P, text=['sf'])])
doubled('v24_twice.id3', 4, ['SC', 'DK'])
doubled('v23_twice_equal.id3', 3, ['SC', 'SC'])
)";
    // The script is complete on disk by now, because its temporary stream closed at the end of the
    // statement above. The folder is passed as the output directory.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/make.py " + dir).c_str()), 0);
    struct Case {
        const char* file;
        bool present;
        std::optional<std::string> code;
    };
    // The encodings differ, yet the codes come out in the same upper-case form. The script saves
    // with v23_sep=None, so the version 2.3 file with two values keeps them apart by a NUL instead
    // of joining them with a slash, and it is refused for its count as in version 2.4.
    const Case cases[] = {
        {"v23_utf16.id3", true, "SC"},
        {"v23_latin1.id3", true, "DK"},
        {"v24_utf8.id3", true, "SBI"},
        {"v24_utf16.id3", true, "ZM"},
        {"v24_utf16be.id3", true, "KV"},
        {"v24_bad_value.id3", true, std::nullopt},
        {"v24_two_values.id3", true, std::nullopt},
        {"v23_two_values.id3", true, std::nullopt},
        {"v24_other_descriptions.id3", false, std::nullopt},
        {"v24_among_others.id3", true, "SF"},
        {"v24_twice.id3", true, std::nullopt},
        {"v23_twice_equal.id3", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(folder / c.file, std::ios::binary);
        // The stream iterators copy raw bytes without skipping whitespace, which formatted reading
        // would do and so damage the tag.
        const Bytes tag(std::istreambuf_iterator<char>(in), {});
        Outcome<lib::ParsedId3Tag> parsed = lib::readBasicFields(tag);
        // Fatal, because the lookups below use the parsed frames, which do not exist after a
        // failure.
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(has_provider_field(parsed->frames), c.present);
        EXPECT_EQ(find_provider_value(parsed->frames), c.code);
    }
}

}  // namespace
}  // namespace tagsmith::providers
