// Karaoke ZIPs made by outside tools: Info-ZIP's zip for the archives real
// users have, Python's zipfile for archives that break the profile.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <cstring>
#include <stdexcept>
#include <streambuf>

#include "media_tool_fixture.h"
#include "zip_metadata/ruzazid_zip_inspection.h"

namespace zarn::core {
namespace {

using testing::haveTool;
using testing::runTool;
using testing::shellQuoted;
using testing::TemporaryFolder;
using testing::testDataPath;

// Copies raw bytes without skipping whitespace. A file that cannot be opened reads as an empty
// string.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stream over bytes that remembers every range read from it.
class RecordingBuffer : public std::streambuf {
public:
    explicit RecordingBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
    // Ranges in call order, each from its first byte up to but not including its end.
    std::vector<std::pair<uint64_t, uint64_t>> reads;

protected:
    // The buffer never sets up a get area, so each stream read() arrives here as one call and is
    // recorded as one range. The count is cut to what is left: with 100 bytes, position 90 and 20
    // wanted, 10 are copied and the stream sees a short read.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        const auto n = static_cast<std::streamsize>(
            std::min<uint64_t>(static_cast<uint64_t>(count), bytes_.size() - std::min<uint64_t>(position_, bytes_.size())));
        std::memcpy(out, bytes_.data() + position_, static_cast<size_t>(n));
        if (n > 0) reads.emplace_back(position_, position_ + n);
        position_ += static_cast<uint64_t>(n);
        return n;
    }
    // Reports the end for reads of single characters, so nothing can be taken from the stream
    // without passing through xsgetn and its record.
    int_type underflow() override { return traits_type::eof(); }
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const int64_t base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? position_ : bytes_.size();
        return seekpos(base + offset, std::ios_base::in);
    }
    pos_type seekpos(pos_type to, std::ios_base::openmode) override {
        // Seeking to the very end is allowed, past it fails and leaves the position alone. This
        // keeps position_ within the bytes, which the copy in xsgetn relies on.
        if (to < 0 || static_cast<uint64_t>(to) > bytes_.size()) return pos_type(off_type(-1));
        position_ = static_cast<uint64_t>(to);
        return to;
    }

private:
    std::string bytes_;
    uint64_t position_ = 0;
};

class ZipTools : public ::testing::Test {
protected:
    // Runs before each test. A missing tool is a fatal failure, so the test body does not run, and
    // the test is not skipped quietly.
    void SetUp() override {
        ASSERT_TRUE(haveTool("zip"));
        ASSERT_TRUE(haveTool("python3"));
        std::string mp3 = "ID3";
        // The pattern is the same on each run. It nearly repeats every 251 bytes, so deflate can
        // shrink it, and i / 977 shifts it slowly. The largest product, 199,999 * 7919, still fits
        // a 32-bit int; from about 271,000 bytes on it would not.
        for (int i = 0; i < 200000; ++i) mp3 += static_cast<char>((i * 7919 + i / 977) % 251);
        std::string cdg;
        for (int i = 0; i < 3000; ++i) cdg += std::string("\x09\x06", 2) + std::string(22, static_cast<char>(i % 16));
        std::ofstream(folder_ / "Song Title.mp3", std::ios::binary) << mp3;
        std::ofstream(folder_ / "Song Title.cdg", std::ios::binary) << cdg;
        std::ofstream(folder_ / "notes.txt") << "key of G\n";
        // Incompressible, and last: the end record search reads only its bytes.
        std::string backing;
        std::mt19937 random(1);
        for (int i = 0; i < 150000; ++i) backing += static_cast<char>(random());
        std::ofstream(folder_ / "backing.wav", std::ios::binary) << backing;
        mp3_ = mp3;
        cdg_ = cdg;
    }

    // The command changes into the folder first, so members are stored under short relative names.
    // Options and members go in unquoted, which lets one string carry several; callers quote names
    // that hold spaces.
    std::filesystem::path zip(const std::string& archive, const std::string& options, const std::string& members) {
        const auto path = folder_ / archive;
        EXPECT_TRUE(runTool("cd " + shellQuoted(folder_.path().string()) + " && zip -q " + options + " " +
                            shellQuoted(archive) + " " + members));
        return path;
    }

    // An archive that was not created makes file_size throw another exception type, which is not
    // caught here and fails the test.
    static std::string refusalOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        try {
            inspectRuzazidZip(in, std::filesystem::file_size(path), {});
            return "";
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    }

    TemporaryFolder folder_;
    std::string mp3_;
    std::string cdg_;
};

TEST_F(ZipTools, AcceptsInfoZipArchivesAndFindsTheirData) {
    const std::string pair = "'Song Title.mp3' 'Song Title.cdg' notes.txt backing.wav";
    struct Case {
        const char* name;
        std::string options;
        uint16_t method;
        bool descriptor;
    };
    const Case cases[] = {
        {"stored", "-0", 0, false},
        {"deflated", "-6", 8, false},
        {"data descriptors", "-0 -fd", 0, true},
        {"deflated with data descriptors", "-6 -fd", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers into the array, so the pointer difference is the row's index. Each row needs
        // its own file name, because zip adds to an existing archive instead of replacing it.
        const auto path = zip(std::string("song-") + std::to_string(&c - cases) + ".zip", c.options, pair);
        const std::string bytes = readWhole(path);
        RecordingBuffer buffer(bytes);
        std::istream stream(&buffer);
        RuzazidZipInspection inspection;
        try {
            inspection = inspectRuzazidZip(stream, bytes.size(), {});
        } catch (const std::invalid_argument& e) {
            FAIL() << e.what();
        }
        EXPECT_EQ(inspection.members.size(), 4u);
        EXPECT_EQ(inspection.mp3.name, "Song Title.mp3");
        EXPECT_EQ(inspection.cdg.name, "Song Title.cdg");
        EXPECT_EQ(inspection.mp3.method, c.method);
        EXPECT_EQ((inspection.mp3.flags & 8) != 0, c.descriptor);
        EXPECT_EQ(inspection.mp3.uncompressedSize, mp3_.size());
        EXPECT_EQ(inspection.cdg.uncompressedSize, cdg_.size());
        if (c.method == 0) {  // the offsets must lead to the members' own bytes
            EXPECT_EQ(bytes.substr(inspection.mp3.dataOffset, mp3_.size()), mp3_);
            EXPECT_EQ(bytes.substr(inspection.cdg.dataOffset, cdg_.size()), cdg_);
        }
        // The end record search reads the last 65,557 bytes whatever they hold;
        // after that, never a byte of member data.
        ASSERT_GT(bytes.size(), 65557u);
        ASSERT_GE(buffer.reads.size(), 2u);
        EXPECT_EQ(buffer.reads[0].first, bytes.size() - 65557);
        EXPECT_EQ(buffer.reads[1].second, bytes.size());
        // Skips the two tail reads and tests the rest for overlap. With data at 100 to 200, a read
        // of 200 to 230 is fine because the end is exclusive, while 190 to 230 fails.
        for (const RuzazidZipMember& member : inspection.members)
            for (auto [start, end] : std::vector(buffer.reads.begin() + 2, buffer.reads.end()))
                EXPECT_FALSE(start < member.dataOffset + member.compressedSize && member.dataOffset < end)
                    << member.name << " data read at " << start << ".." << end;
    }
}

TEST_F(ZipTools, RefusesInfoZipArchivesOutsideTheProfile) {
    std::filesystem::create_directory(folder_ / "extras");
    std::ofstream(folder_ / "extras" / "cover.txt") << "cover";
    // The -y option below stores this link as a link; without it zip would follow it and store the
    // MP3's bytes.
    std::filesystem::create_symlink("Song Title.mp3", folder_ / "link.mp3");
    const std::string pair = "'Song Title.mp3' 'Song Title.cdg'";
    EXPECT_EQ(refusalOf(zip("folders.zip", "-r", pair + " extras")), "");
    const std::string zip64 = refusalOf(zip("zip64.zip", "-fz", pair));
    // ZIP64 marks can stand in several places of an archive, so whichever of these three checks
    // meets one first is accepted.
    EXPECT_TRUE(zip64 == "Unsupported ZIP method/flags/disk/ZIP64" || zip64 == "ZIP64 extra field is unsupported" ||
                zip64 == "Split/ZIP64 archive is unsupported")
        << zip64;
    EXPECT_EQ(refusalOf(zip("encrypted.zip", "-P secret", pair)), "Unsupported ZIP method/flags/disk/ZIP64");
    // At -9 zip stores a member too small to deflate but still marks it with
    // the deflate option bit 1, which stored members may not carry.
    EXPECT_EQ(refusalOf(zip("maximum.zip", "-9", pair + " notes.txt")), "Unsupported ZIP method/flags/disk/ZIP64");
    EXPECT_EQ(refusalOf(zip("symlink.zip", "-y", pair + " link.mp3")), "ZIP symlink or special member is unsupported");
    EXPECT_EQ(refusalOf(zip("lonely.zip", "", "'Song Title.mp3' notes.txt")), "ZIP has no matched MP3/CDG pair");
}

TEST_F(ZipTools, RefusesMalformedArchivesFromPythonZipfile) {
    const auto out = folder_ / "malformed";
    ASSERT_TRUE(runTool("python3 " + shellQuoted(testDataPath("zip/make_malformed.py").string()) + " " +
                        shellQuoted(out.string())));
    struct Case {
        const char* archive;
        std::string refusal;
    };
    const Case cases[] = {
        {"dotdot.zip", "Unsafe ZIP path component"},
        {"absolute.zip", "Unsafe ZIP member name"},
        {"duplicate.zip", "Duplicate ZIP member identity"},
        {"overlap.zip", "Overlapping ZIP members"},
        {"audio_limit.zip", ""},
        {"audio_over.zip", "ZIP audio exceeds the 256 MiB playback input limit"},
        {"graphics_over.zip", "ZIP graphics exceeds the 64 MiB CDG input limit"},
        {"expanded_over.zip", "ZIP expanded size exceeds limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(refusalOf(out / c.archive), c.refusal);
    }
}

}  // namespace
}  // namespace zarn::core
