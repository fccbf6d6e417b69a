/*
 * Tests the steps that turn an index's track table into usable fields, and the byte budget for
 * staging. The first line of a table goes to the header check, each later line to the row splitter
 * together with its row index, and single fields then to the decoder; the last test runs that
 * chain on a real file. The zarn_lib_ entries are called directly to compare the numbers in their
 * result. The C++ wrappers also run inside a BoundaryRejectionScope, whose report shows which
 * refusals were recorded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "boundary/boundary_rejection.h"
#include "generation/index_tracks.h"
#include "zarn/generation.h"
#include "zarn/platform/bounded_read.h"

namespace zarn::core {
namespace {

// Stands in the actual slot when an ordinal's text is not taken as a number. An accepted ordinal
// equals its row index, which stays below 500000, so this value cannot be mistaken for one.
constexpr uint64_t kNotANumber = std::numeric_limits<uint64_t>::max();
const std::string kSixHeader = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider";
const std::string kFiveHeader = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle";

// Holds the numbers of an AdmissionResult in the order the case tables fill them. Reason 0 means
// admitted, with the other three at 0. For a size refusal, expected is the limit and actual the
// size found.
struct Expected {
    uint32_t reason;
    uint64_t offset, expected, actual;
};

void expectResult(const AdmissionResult& r, const Expected& e, const char* name) {
    EXPECT_EQ(r.reason, e.reason) << name;
    EXPECT_EQ(r.offset, e.offset) << name;
    EXPECT_EQ(r.expected, e.expected) << name;
    EXPECT_EQ(r.actual, e.actual) << name;
}

TEST(TracksHeader, AcceptsExactlyTheTwoHeaders) {
    struct Case {
        const char* name;
        std::string line;
        Expected result;
        uint64_t columns;
    };
    // The header has to match to the byte, so the caller must strip the CR of a CR LF line end
    // first. Bad text is reported at its position: seven good bytes come before 0xFF, hence offset
    // 7. The NUL case passes a length because a plain literal would end at the NUL.
    const Case cases[] = {
        {"six columns", kSixHeader, {0, 0, 0, 0}, 6},
        {"five columns", kFiveHeader, {0, 0, 0, 0}, 5},
        {"carriage return kept", kSixHeader + "\r", {10, 0, 0, 0}, 0},
        {"upper case", "ORDINAL\tmedia_rel\tcdg_rel\tartist\ttitle", {10, 0, 0, 0}, 0},
        {"spaces for tabs", "ordinal media_rel cdg_rel artist title", {10, 0, 0, 0}, 0},
        {"empty", "", {10, 0, 0, 0}, 0},
        {"not UTF-8", "ordinal\xFF", {10, 7, 0, 0}, 0},
        {"NUL", std::string("ord\0inal", 8), {10, 3, 0, 0}, 0},
        {"over 1 MiB", std::string(1048577, 'x'), {6, 0, 1048576, 1048577}, 0},
    };
    for (const Case& c : cases) {
        uint64_t columns = 0;
        expectResult(zarn_lib_tracks_header(c.line.data(), c.line.size(), &columns), c.result, c.name);
        EXPECT_EQ(columns, c.columns) << c.name;
    }
    EXPECT_EQ(zarn_lib_tracks_header(kSixHeader.data(), kSixHeader.size(), nullptr).reason, 1u);
    uint64_t columns = 0;
    EXPECT_EQ(zarn_lib_tracks_header(nullptr, 4, &columns).reason, 1u);

    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        EXPECT_EQ(checkIndexTracksHeader(kFiveHeader).columns, 5u);
        EXPECT_FALSE(checkIndexTracksHeader(kSixHeader + "\r").admitted);
    }
    EXPECT_EQ(report.rejected, 1u);
    EXPECT_EQ(report.byTarget[34], 1u);
    EXPECT_EQ(report.first.length, 48u);
}

TEST(TrackFields, SplitsRowsIntoRangesOfTheCallersBytes) {
    std::string row = "0\tsong.mp3\t\tArtist\tTitle";
    // Nothing initialises these slots, so the sixth pair, {0, 0}, depends on the entry writing the
    // slot that a five-field row does not use.
    ZarnFieldRange ranges[6];
    uint64_t count = 0;
    ASSERT_EQ(zarn_lib_track_fields(row.data(), row.size(), 0, ranges, 6, &count).reason, 0u);
    EXPECT_EQ(count, 5u);
    const std::pair<uint64_t, uint64_t> expected[6] = {{0, 1}, {2, 8}, {11, 0}, {12, 6}, {19, 5}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ranges[i].offset, expected[i].first) << i;
        EXPECT_EQ(ranges[i].length, expected[i].second) << i;
    }
    // Splitting acts on real tab bytes only. The backslash and t inside the media field come
    // through as two characters; turning them into a tab is left to decodeGenerationField.
    TrackRowFields fields = splitIndexTrackRow("3\ta\\tb.mp3\tc.cdg\tAr\tTi\tSC", 3);
    ASSERT_TRUE(fields.admitted);
    EXPECT_EQ(fields.count, 6u);
    EXPECT_EQ(fields.fields[1], "a\\tb.mp3");
    EXPECT_EQ(fields.fields[5], "SC");
    TrackRowFields five = splitIndexTrackRow(row, 0);
    EXPECT_EQ(five.fields[5].data(), nullptr);
}

TEST(TrackFields, RefusesRowsWithTheFaultsPosition) {
    struct Case {
        const char* name;
        std::string row;
        uint64_t index;
        Expected result;
    };
    std::string field32768(32768, 'f');
    // Ordinals are compared as numbers, so +1 and 01 both pass for row 1, but a minus or a leading
    // space makes the text no number. An empty row still counts as one field. In the 32769-byte
    // case offset 4 is the start of the third field. The row of 1048577 tabs has far too many
    // fields as well, yet gets reason 6, so its size is judged before its fields.
    const Case cases[] = {
        {"ordinal is not the row index", "0\tsong.mp3\t\tArtist\tTitle", 1, {10, 0, 1, 0}},
        {"plus sign", "+1\ta\t\t\t", 1, {0, 0, 0, 0}},
        {"leading zero", "01\ta\t\t\t", 1, {0, 0, 0, 0}},
        {"minus sign", "-1\ta\t\t\t", 1, {10, 0, 1, kNotANumber}},
        {"leading space", " 1\ta\t\t\t", 1, {10, 0, 1, kNotANumber}},
        {"plus alone", "+\ta\t\t\t", 0, {10, 0, 0, kNotANumber}},
        {"empty ordinal", "\ta\t\t\t", 0, {10, 0, 0, kNotANumber}},
        {"above 32 bits", "4294967296\ta\t\t\t", 0, {10, 0, 0, kNotANumber}},
        {"seven fields", "0\ta\tb\tc\td\te\tf", 0, {7, 13, 6, 7}},
        {"seven empty fields", "\t\t\t\t\t\t", 0, {7, 6, 6, 7}},
        {"empty row", "", 0, {7, 0, 5, 1}},
        {"four fields", "0\ta\tb\tc", 0, {7, 0, 5, 4}},
        {"field of 32768 bytes", "0\ta\t" + field32768 + "\t\t", 0, {0, 0, 0, 0}},
        {"field of 32769 bytes", "0\ta\t" + field32768 + "f\t\t", 0, {6, 4, 32768, 32769}},
        {"empty media path", "0\t\tb\tc\td", 0, {2, 2, 1, 0}},
        {"row index at the limit", "0\ta\t\t\t", 500000, {9, 0, 500000, 500000}},
        {"not UTF-8", "0\ta\xC3\t\t\t", 0, {10, 3, 0, 0}},
        {"NUL", std::string("0\ta\0\t\t\t", 7), 0, {10, 3, 0, 0}},
        {"row over 1 MiB", std::string(1048577, '\t'), 0, {6, 0, 1048576, 1048577}},
    };
    for (const Case& c : cases) {
        ZarnFieldRange ranges[6];
        uint64_t count = 0;
        expectResult(zarn_lib_track_fields(c.row.data(), c.row.size(), c.index, ranges, 6, &count), c.result, c.name);
    }
    ZarnFieldRange ranges[6];
    uint64_t count = 0;
    std::string row = "0\ta\t\t\t";
    // Six slots are required even though this row has five fields. With a null array the capacity
    // is still reported, so expected and actual are both 6 and the reason alone tells the fault.
    expectResult(zarn_lib_track_fields(row.data(), row.size(), 0, ranges, 5, &count), {8, 0, 6, 5}, "5 slots");
    expectResult(zarn_lib_track_fields(row.data(), row.size(), 0, nullptr, 6, &count), {8, 0, 6, 6}, "no slots");
    expectResult(zarn_lib_track_fields(nullptr, 3, 0, ranges, 6, &count), {1, 0, 0, 3}, "null row");

    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        EXPECT_FALSE(splitIndexTrackRow("0\t\tb\tc\td", 0).admitted);
    }
    EXPECT_EQ(report.byTarget[35], 1u);
    EXPECT_EQ(report.first.reason, 2u);
    EXPECT_EQ(report.first.length, 8u);
}

TEST(GenerationField, UndoesTheWritersEscapes) {
    struct Case {
        const char* name;
        std::string stored, decoded;
    };
    // One pass from left to right is needed: in the second case the stored backslash, backslash, n
    // must give a backslash and an n. Replacing backslash-n first would find a line feed that was
    // never written.
    const Case cases[] = {
        {"tab", "\\t", "\t"},
        {"backslash then n", "\\\\n", "\\n"},
        {"all four", "a\\\\b\\nc\\rd\\te", "a\\b\nc\rd\te"},
        {"unknown escape kept", "\\x", "\\x"},
        {"lone final backslash kept", "end\\", "end\\"},
        {"escaped backslash at the end", "end\\\\", "end\\"},
        {"empty", "", ""},
        {"UTF-8 untouched", "\xC3\xA9\\t", "\xC3\xA9\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeGenerationField(c.stored), c.decoded) << c.name;

    std::string stored = "a\\tb";
    char out[8];
    // A marker value: a refused decode must not touch the length, which is compared with 77 after
    // the short-buffer call. The four stored bytes decode to three, one more than the two offered.
    uint64_t length = 77;
    expectResult(zarn_lib_generation_field_decode(stored.data(), stored.size(), out, 2, &length), {8, 0, 3, 2},
                 "short buffer");
    EXPECT_EQ(length, 77u);
    expectResult(zarn_lib_generation_field_decode(stored.data(), stored.size(), stored.data(), 4, &length),
                 {1, 0, 0, 0}, "output over the field");
    expectResult(zarn_lib_generation_field_decode(stored.data(), stored.size(), nullptr, 4, &length), {1, 0, 0, 0},
                 "capacity without buffer");
    std::string big(32769, 'x');
    expectResult(zarn_lib_generation_field_decode(big.data(), big.size(), nullptr, 0, &length), {6, 0, 32768, 32769},
                 "too long");

    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        EXPECT_THROW(decodeGenerationField(std::string("a\0b", 3)), std::invalid_argument);
        EXPECT_THROW(decodeGenerationField("\xFF"), std::invalid_argument);
    }
    EXPECT_EQ(report.byTarget[44], 2u);
    EXPECT_EQ(report.first.reason, 10u);
}

TEST(IndexStagingBudget, AdmitsWithinTheBudgetOnly) {
    struct Case {
        uint64_t used, add, limit;
        bool admitted;
        uint64_t expected;
    };
    // Expected is the room left, limit minus used: 256 - 100 = 156 admits 156 more and refuses
    // 157. With 300 already used the room is 0, not the huge value that an unsigned 256 - 300
    // would wrap to.
    const Case cases[] = {
        {100, 156, 256, true, 0},
        {100, 157, 256, false, 156},
        {300, 1, 256, false, 0},
        {0, std::numeric_limits<uint64_t>::max(), 256, false, 256},
    };
    for (const Case& c : cases) {
        BoundaryRejectionReport report;
        {
            BoundaryRejectionScope scope(report);
            EXPECT_EQ(admitIndexStagingBytes(c.used, c.add, c.limit), c.admitted) << c.used << "+" << c.add;
        }
        EXPECT_EQ(report.rejected, c.admitted ? 0u : 1u);
        if (c.admitted) continue;
        EXPECT_EQ(report.byTarget[36], 1u);
        EXPECT_EQ(report.first.reason, 9u);
        EXPECT_EQ(report.first.expected, c.expected);
        EXPECT_EQ(report.first.actual, c.add);
        EXPECT_EQ(report.first.length, c.add);
    }
}

class TrackTableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs at the same time out of each other's directory.
        // Since process ids get reused, SetUp also clears what an interrupted run may have left
        // there.
        dir_ = std::filesystem::temp_directory_path() /
               ("zarn-track-table-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

// A table as the index writer lays it out, read the way the import does:
// line by line, header first, rows admitted in order, fields unescaped.
TEST_F(TrackTableFileTest, ReadsAWrittenTrackTableRowByRow) {
    std::string table = kSixHeader + "\n" +
                        "0\tA\\\\B - Song.mp3\tA\\\\B - Song.cdg\tA\\tB\tLine\\nTwo\tSC\r\n" +
                        "1\tsub/Other.mp3\t\t\t\t\n" +
                        "2\tlast.mp3\t\tX\tY";  // the last line may lack its line feed
    std::string path = write("tracks.tsv", table);
    platform::Result<std::string> bytes = platform::readBoundedFile(path, 1 << 20);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    std::string_view rest = *bytes;
    std::vector<std::string> media, artists;
    uint64_t rows = 0;
    bool header = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The npos test is needed for the unterminated last line: npos + 1 wraps to 0, so substr
        // would return the same text again and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Has to come before both calls below: the header check refuses a trailing CR, and in a
        // row it would become part of the last field.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (header) {
            ASSERT_TRUE(checkIndexTracksHeader(line).admitted);
            header = false;
            continue;
        }
        TrackRowFields fields = splitIndexTrackRow(line, rows);
        ASSERT_TRUE(fields.admitted) << line;
        // Decode only after splitting; a decoded tab would otherwise be taken for a field
        // separator.
        media.push_back(decodeGenerationField(fields.fields[1]));
        artists.push_back(decodeGenerationField(fields.fields[3]));
        ++rows;
    }
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(media[0], "A\\B - Song.mp3");
    EXPECT_EQ(artists[0], "A\tB");
    EXPECT_EQ(media[1], "sub/Other.mp3");
    EXPECT_EQ(artists[2], "X");
}

}  // namespace
}  // namespace zarn::core
