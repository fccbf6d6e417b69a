// Provider codes from media tags: files made by ffmpeg and tagged by
// python3-mutagen, read through the core's entry; the custom field rules
// on inspection documents as the tag library writes them.
#include "zarn/media_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "media_provider/media_file_stream.h"
#include "media_provider/media_provider_probe.h"
#include "media_tool_fixture.h"
#include "structured/json_reader.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;

// An absolute path, so the PATH of the test run does not decide which interpreter is used; it must
// have mutagen installed.
constexpr const char* kPython = "/usr/bin/python3";

// The return value and the text of one call, compared together so that a failure shows both. The
// result is 1 for a code, 0 for none and -1 for a refused or unusable one.
struct Answer {
    int32_t result;
    std::string code;
    bool operator==(const Answer&) const = default;
};

// gtest uses this to print an Answer when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.result << " '" << a.code << "'"; }

}  // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not look into an unnamed namespace
// through its enclosing one. That is why the unnamed namespace is closed before this function and
// opened again after it.
void PrintTo(const MediaProviderOutcome& outcome, std::ostream* out) {
    *out << static_cast<int>(outcome.kind) << " '" << outcome.code << "'";
}

namespace {

Answer providerCode(const fs::path& path) {
    // Four bytes hold a code of three letters and its terminator. The x filling makes a missing
    // terminator visible: strnlen then stops at 4 and the text comes out one letter too long
    // instead of being read past the buffer.
    char output[4] = {'x', 'x', 'x', 'x'};
    const int32_t result = zarn_lib_media_provider_code(path.c_str(), output, sizeof output);
    return {result, std::string(output, ::strnlen(output, sizeof output))};
}

// A short tone in the given container, without any metadata of ffmpeg's own.
void makeAudio(const fs::path& path, const std::string& codec) {
    // The codec text goes into the command unquoted because it may carry several options; only the
    // path is quoted. The bitexact flags keep ffmpeg from adding its own encoder tag, so that
    // later tags come from the script alone.
    ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 -map_metadata -1 "
                        "-fflags +bitexact -flags:a +bitexact " + codec + " " + shellQuoted(path.string())));
}

void runPython(const fs::path& dir, const std::string& script) {
    // The stream is closed at the end of this statement, before the interpreter reads the script.
    // The script receives the folder as sys.argv[1].
    std::ofstream(dir / "tag.py") << script;
    ASSERT_TRUE(runTool(std::string(kPython) + " " + shellQuoted((dir / "tag.py").string()) + " " +
                        shellQuoted(dir.string())));
}

TEST(MediaProviderCode, RefusesABufferWithoutRoomForACode) {
    TemporaryFolder folder;
    char output[4] = {'x', 'x', 'x', 'x'};
    // The size is judged before anything is written, so a buffer that is too small keeps its old
    // bytes.
    EXPECT_EQ(zarn_lib_media_provider_code("/nonexistent/a.flac", output, 3), -1);
    EXPECT_EQ(std::string(output, 4), "xxxx");
    EXPECT_EQ(zarn_lib_media_provider_code("/nonexistent/a.flac", nullptr, 4), -1);
    // Refused paths leave the empty text.
    EXPECT_EQ(zarn_lib_media_provider_code(nullptr, output, 4), -1);
    EXPECT_EQ(output[0], '\0');
    // Set again so that the next check proves the second call wrote the terminator itself.
    output[0] = 'x';
    EXPECT_EQ(zarn_lib_media_provider_code("  ", output, 4), -1);
    EXPECT_EQ(output[0], '\0');
    // A file that cannot be found counts as having no code and is not an error.
    EXPECT_EQ(zarn_lib_media_provider_code("/nonexistent/a.flac", output, 4), 0);
}

TEST(MediaProviderCode, ReadsTaggedFiles) {
    TemporaryFolder folder;
    const fs::path dir = folder.path();
    // No ID3v2 tag and no Xing frame, so plain.mp3 stays untagged and the other MP3 files get the
    // tag that mutagen writes.
    const std::string mp3 = "-c:a libmp3lame -id3v2_version 0 -write_xing 0";
    for (const char* name : {"upper.mp3", "lower.mp3", "long.mp3", "plain.mp3", "v3.mp3", "cut.mp3"})
        makeAudio(dir / name, mp3);
    for (const char* name : {"one.flac", "lower.flac", "two-values.flac", "two-keys.flac", "none.flac"})
        makeAudio(dir / name, "-c:a flac");
    makeAudio(dir / "plain.wav", "-c:a pcm_s16le");
    makeAudio(dir / "one.ogg", "-c:a libvorbis");
    makeAudio(dir / "freeform.m4a", "-c:a aac");
    makeAudio(dir / "plain.m4a", "-c:a aac");
    // The script tags the files in place. Some values are in lower case or padded with spaces,
    // such as ' sc ' and ' kcd ', to show that the reader trims them and turns them into capitals.
    // The plain files are not touched.
    runPython(dir, R"(import sys, os, shutil
from mutagen.id3 import ID3, TXXX, TIT2
from mutagen.flac import FLAC
d = sys.argv[1]
def id3(name, desc, value, version=4):
    t = ID3()
    t.add(TIT2(encoding=3, text=['Song']))
    t.add(TXXX(encoding=3, desc=desc, text=[value]))
    t.save(os.path.join(d, name), v2_version=version)
id3('upper.mp3', 'RUZAZID_PROVIDER', ' sc ')
id3('lower.mp3', 'ruzazid_provider', 'SC')
id3('long.mp3', 'RUZAZID_PROVIDER', 'ABCD')
id3('v3.mp3', 'RUZAZID_PROVIDER', 'sf', 3)
id3('cut.mp3', 'RUZAZID_PROVIDER', 'SC')
# An ID3v2 file under a name the inspection would not take.
shutil.copy(os.path.join(d, 'upper.mp3'), os.path.join(d, 'tagged.bin'))
def flac(name, pairs):
    f = FLAC(os.path.join(d, name))
    if f.tags is None: f.add_tags()
    f.tags.append(('TITLE', 'Song'))
    for pair in pairs: f.tags.append(pair)
    f.save()
flac('one.flac', [('RUZAZID_PROVIDER', 'sf')])
flac('lower.flac', [('ruzazid_provider', ' kcd ')])
flac('two-values.flac', [('RUZAZID_PROVIDER', 'SC'), ('RUZAZID_PROVIDER', 'SF')])
flac('two-keys.flac', [('RUZAZID_PROVIDER', 'SC'), ('Ruzazid_Provider', 'SC')])
flac('none.flac', [('ARTIST', 'Someone')])
from mutagen.oggvorbis import OggVorbis
o = OggVorbis(os.path.join(d, 'one.ogg'))
o['RUZAZID_PROVIDER'] = ['dk']
o.save()
from mutagen.mp4 import MP4, MP4FreeForm
m = MP4(os.path.join(d, 'freeform.m4a'))
m['\xa9nam'] = ['Song']
m['----:com.apple.iTunes:RUZAZID_PROVIDER'] = [MP4FreeForm(b'zm')]
m.save()
shutil.copy(os.path.join(d, 'one.flac'), os.path.join(d, 'Loud.FLAC'))
shutil.copy(os.path.join(d, 'one.flac'), os.path.join(d, 'one.flac.txt'))
)");
    // The header of cut.mp3 promises more tag than the file holds.
    const auto cutSize = fs::file_size(dir / "cut.mp3");
    {
        // The ten header bytes are read into memory before the file is opened again with trunc,
        // which empties it. The result is 14 bytes: the old header with its full size, and the
        // start of one frame.
        std::ifstream in(dir / "cut.mp3", std::ios::binary);
        std::string head(10, '\0');
        in.read(head.data(), 10);
        std::ofstream(dir / "cut.mp3", std::ios::binary | std::ios::trunc) << head << "TXXX";
    }
    // Shows that the file really lost part of its tag; otherwise its row would test nothing.
    ASSERT_LT(fs::file_size(dir / "cut.mp3"), cutSize);
    // One byte short of an ID3 header. id3TagLength refuses such a length with an exception, but
    // the entry must answer 0.
    std::ofstream(dir / "nine.mp3", std::ios::binary) << std::string("ID3\x04\x00\x00\x00\x00\x00", 9);

    // ID3 asks for the exact spelling of the key, so lower.mp3 has no code. A key that is present
    // but unusable gives -1 and not 0: four letters, two values, or two keys even when both say
    // SC. An ID3v2 tag is found under any file name, as tagged.bin shows, while one.flac.txt is
    // not read as FLAC.
    const struct {
        const char* file;
        Answer answer;
    } cases[] = {
        {"upper.mp3", {1, "SC"}},
        {"v3.mp3", {1, "SF"}},
        {"tagged.bin", {1, "SC"}},
        {"lower.mp3", {0, ""}},
        {"long.mp3", {-1, ""}},
        {"plain.mp3", {0, ""}},
        {"cut.mp3", {0, ""}},
        {"nine.mp3", {0, ""}},
        {"missing.mp3", {0, ""}},
        {"one.flac", {1, "SF"}},
        {"Loud.FLAC", {1, "SF"}},
        {"one.flac.txt", {0, ""}},
        // Vorbis comments name no exact spelling: any letter case is the key.
        {"lower.flac", {1, "KCD"}},
        {"two-values.flac", {-1, ""}},
        {"two-keys.flac", {-1, ""}},
        {"none.flac", {0, ""}},
        {"plain.wav", {0, ""}},
        {"one.ogg", {1, "DK"}},
        {"freeform.m4a", {1, "ZM"}},
        {"plain.m4a", {0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(providerCode(dir / c.file), c.answer);
    }
}

TEST(MediaProviderCode, CustomFieldRulesFollowTheNamingStyle) {
    // The value is in lower case in all four fields, so each row that expects SC also checks the
    // change to capitals.
    const std::string upper = R"({"key":"RUZAZID_PROVIDER","values":["sc"]})";
    const std::string lower = R"({"key":"ruzazid_provider","values":["sc"]})";
    const std::string freeform = R"({"key":"----:com.apple.iTunes:RUZAZID_PROVIDER","values":["sc"]})";
    const std::string freeformLower = R"({"key":"----:com.apple.iTunes:ruzazid_provider","values":["sc"]})";
    const auto code = MediaProviderOutcome::of("SC");
    const auto none = MediaProviderOutcome::none();
    const auto invalid = MediaProviderOutcome::invalid();
    // With id3 and caf the key must match exactly. With mp4 both the plain and the freeform key
    // count, again by exact spelling, and having both is invalid even with equal values. Any other
    // style, or none, accepts every letter case. The first matching key with a list must hold one
    // usable value and no second key may follow. If its values are no list, the answer is none at
    // once, even when a good field comes after it.
    const struct {
        const char* name;
        // This is raw JSON, quotes included, so a row can also give a number such as 7.
        std::string style;  // the "customNameStyle" member, or empty for none
        std::string fields;
        MediaProviderOutcome outcome;
    } cases[] = {
        {"id3 exact key", R"("id3")", upper, code},
        {"id3 lower-case key", R"("id3")", lower, none},
        {"caf lower-case key", R"("caf")", lower, none},
        {"mp4 freeform key", R"("mp4")", freeform, code},
        {"mp4 plain key", R"("mp4")", upper, code},
        {"mp4 freeform key in lower case", R"("mp4")", freeformLower, none},
        {"id3 does not take the freeform key", R"("id3")", freeform, none},
        {"no style: any case", "", lower, code},
        {"other style: any case", R"("ape")", lower, code},
        {"a long style is no style", R"("vorbis")", lower, code},
        {"a style that is no text is none", "7", lower, code},
        {"unrelated fields", R"("id3")", R"({"key":"ARTIST","values":["x"]},{"values":["y"]},7)", none},
        {"values not a list", R"("id3")", R"({"key":"RUZAZID_PROVIDER","values":"SC"})", none},
        {"two values", R"("id3")", R"({"key":"RUZAZID_PROVIDER","values":["SC","SF"]})", invalid},
        {"no values", R"("id3")", R"({"key":"RUZAZID_PROVIDER","values":[]})", invalid},
        {"four letters", R"("id3")", R"({"key":"RUZAZID_PROVIDER","values":["ABCD"]})", invalid},
        {"value not a text", R"("id3")", R"({"key":"RUZAZID_PROVIDER","values":[12]})", invalid},
        {"same code twice", R"("mp4")", upper + "," + freeform, invalid},
        {"a second key after an unusable first", R"("id3")",
         R"({"key":"RUZAZID_PROVIDER","values":["ABCD"]},)" + upper, invalid},
        {"a second key after values that are no list", R"("id3")",
         R"({"key":"RUZAZID_PROVIDER","values":1},)" + upper, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string style = c.style.empty() ? "" : R"("customNameStyle":)" + c.style + ",";
        // For the id3 rows this gives {"customNameStyle":"id3","custom":[...],"ok":true}. Fields
        // are joined by commas inside the row, so one row can list several.
        auto document = tagsmith::structured::JsonReader::read("{" + style + R"("custom":[)" + c.fields + R"(],"ok":true})");
        // A mistake in a row's JSON stops here and cannot pass for a result of the field rules.
        ASSERT_TRUE(document.ok()) << document.error();
        EXPECT_EQ(providerFromInspection(*document), c.outcome);
    }
    // The document of a failed inspection, or one without a custom list.
    for (const char* text : {R"({"ok":false,"custom":[{"key":"RUZAZID_PROVIDER","values":["SC"]}]})",
                             R"({"ok":"true","custom":[{"key":"RUZAZID_PROVIDER","values":["SC"]}]})",
                             R"({"ok":true,"custom":{}})", R"([])"}) {
        SCOPED_TRACE(text);
        auto document = tagsmith::structured::JsonReader::read(text);
        ASSERT_TRUE(document.ok());
        // The ok member has to be the boolean true, as the text "true" does not count. A custom
        // member that is no list, or a document that is no object, gives none and not invalid.
        EXPECT_EQ(providerFromInspection(*document), none);
    }
}

TEST(MediaFileStream, ReadsSeeksAndMeasuresButNeverWrites) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "data.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    auto opened = platform::RegularFile::open(path);
    ASSERT_TRUE(opened.ok());
    // The opened file is moved into the stream, so opened must not be used after this line.
    MediaFileStream stream{std::move(*opened)};
    uint8_t buffer[8] = {};
    // The second argument picks the operation: 0 reads, 2 seeks and 3 returns the size. A seek
    // takes its origin from the last argument, where a read takes its byte count, and returns the
    // new position.
    EXPECT_EQ(mediaFileStream(&stream, 3, 0, nullptr, 0), 10);
    EXPECT_EQ(mediaFileStream(&stream, 2, 4, nullptr, 0), 4);
    EXPECT_EQ(mediaFileStream(&stream, 0, 0, buffer, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "456");
    // Origin 2 counts from the current position: the read of three bytes from 4 ended at 7, and 7
    // - 2 = 5. It is not the end of the file, which would give 8.
    EXPECT_EQ(mediaFileStream(&stream, 2, -2, nullptr, 2), 5);
    // Eight bytes are asked for but only five remain, so the read is short and ends at 10. The
    // next one returns 0, which means the end and not an error.
    EXPECT_EQ(mediaFileStream(&stream, 0, 0, buffer, 8), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "56789");
    EXPECT_EQ(mediaFileStream(&stream, 0, 0, buffer, 8), 0);
    // Origin 1 counts from the end: 10 - 3 = 7. The position is also 10 at this point, so this
    // line alone does not tell the two origins apart.
    EXPECT_EQ(mediaFileStream(&stream, 2, -3, nullptr, 1), 7);
    EXPECT_EQ(mediaFileStream(&stream, 0, 0, buffer, 1), 1);
    EXPECT_EQ(buffer[0], '7');
    // Refusals: a negative start offset or result, an unknown origin, a
    // missing buffer, and every writing operation.
    EXPECT_EQ(mediaFileStream(&stream, 2, -1, nullptr, 0), -1);
    // 10 - 11 would lie before the start of the file.
    EXPECT_EQ(mediaFileStream(&stream, 2, -11, nullptr, 1), -1);
    // The position is 8 after the last read, so adding INT64_MAX goes beyond the range of a signed
    // 64-bit number. The sum has to be refused, not wrapped.
    EXPECT_EQ(mediaFileStream(&stream, 2, INT64_MAX, nullptr, 2), -1);
    EXPECT_EQ(mediaFileStream(&stream, 2, 0, nullptr, 3), -1);
    EXPECT_EQ(mediaFileStream(&stream, 0, 0, nullptr, 1), -1);
    // A valid buffer and a length of 1 are passed, so the refusal comes from the operation number
    // and not from the other arguments.
    for (uint32_t operation : {1u, 4u, 5u, 6u}) EXPECT_EQ(mediaFileStream(&stream, operation, 0, buffer, 1), -1);
    // The file still has its ten bytes, so none of the refused operations made it longer or
    // shorter.
    EXPECT_EQ(fs::file_size(path), 10u);
}

}  // namespace
}  // namespace zarn::core
