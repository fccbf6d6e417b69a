// The karaoke ZIP profile through the inspection: one archive per rule,
// each built to break exactly that rule.
#include "zip_metadata/ruzazid_zip_inspection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "media_tool_fixture.h"
#include "zip_archive_builder.h"

namespace zarn::core {
namespace {

using testing::buildZip;
using testing::Descriptor;
using testing::karaokePair;
using testing::putLe16;
using testing::putLe32;
using testing::TemporaryFolder;
using testing::ZipArchive;
using testing::ZipArchiveOptions;
using testing::ZipEntry;

// Runs the inspection over bytes held in memory. fileSize is separate from the bytes so that a
// test can claim a size the stream does not have; left out, it is the true length. Exceptions pass
// through to the caller.
RuzazidZipInspection inspectBytes(const std::string& bytes, const std::function<bool()>& cancelled = {},
                                  std::optional<uint64_t> fileSize = std::nullopt) {
    std::istringstream stream(bytes);
    return inspectRuzazidZip(stream, fileSize.value_or(bytes.size()), cancelled);
}

// "" when accepted, else the refusal's message.
std::string refusalOf(const std::string& bytes, const std::function<bool()>& cancelled = {},
                      std::optional<uint64_t> fileSize = std::nullopt) {
    // Only std::invalid_argument counts as a refusal. Another exception type leaves this function
    // and fails the running test, so the tables below check the kind of error as well as its text.
    try {
        inspectBytes(bytes, cancelled, fileSize);
        return "";
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
}

// Takes the entries by value and returns the longer list, so calls can nest; the added entry comes
// last, after the pair.
std::vector<ZipEntry> withEntry(std::vector<ZipEntry> entries, ZipEntry extra) {
    entries.push_back(std::move(extra));
    return entries;
}

// Hands the callback references into a local copy, so a change stays within the archive being
// built. It needs karaokePair() to return the MP3 entry at index 0 and the CDG entry at index 1.
std::vector<ZipEntry> pairWith(const std::function<void(ZipEntry& mp3, ZipEntry& cdg)>& change) {
    auto entries = karaokePair();
    change(entries[0], entries[1]);
    return entries;
}

// The two spellings show as the same word but differ in bytes: C3 A9 is one code point and makes a
// name of 5 bytes, while e followed by CC 81 makes 6. A plain byte comparison would not match
// them.
const std::string kUtf8CafeNfc = "caf\xC3\xA9";   // é precomposed
const std::string kUtf8CafeNfd = "cafe\xCC\x81";  // e + combining acute
constexpr uint16_t kUtf8 = 0x0800;

// Each row compares the whole message, so an archive refused by another rule than the one named
// still fails. Rows expecting "" hold the other side of a rule: a name of 1024 bytes passes where
// 1025 fail. The huge member sizes are merely declared in the headers, so the rows that accept
// them also show that acceptance does not depend on inflating the data.
TEST(ZipInspection, RefusesEachBrokenDirectoryRule) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::string refusal;
    };
    const ZipEntry readme{"readme.txt", "hello"};
    // Positional ZipEntry values run name, data, method, flags, version, CRC, uncompressed size
    // and the top byte of a Unix mode: 0x40 folder, 0x80 regular file, 0xA0 symbolic link, 0x10
    // pipe. Some numbers are tuned to reach one rule. 200 MiB plus 313 MiB is 513 MiB, over the
    // total, while the MP3 stays under its own 256 MiB. song.cdg.cdg has the stem song.cdg, so it
    // does not compete with song.cdg. The 40,000-byte extra field is a 4-byte header plus 39,996,
    // or 9C3C in hex.
    const Case cases[] = {
        {"a plain pair", karaokePair(), ""},
        {"mixed-case names pair", {ZipEntry{"Song.MP3", "aa"}, ZipEntry{"song.cdg", "cc"}}, ""},
        {"extra members are allowed", withEntry(withEntry(karaokePair(), readme), ZipEntry{"other.mp3", "m"}), ""},
        {"an empty folder member", withEntry(karaokePair(), ZipEntry{"lyrics/", "", 0, 0, 20, 0, {}, 0x40}), ""},
        {"deflated with its allowed flags", pairWith([](ZipEntry& m, ZipEntry&) { m.method = 8; m.flags = 0x0806; }), ""},
        {"names that differ only in normalisation pair",
         {ZipEntry{kUtf8CafeNfc + ".mp3", "aa", 0, kUtf8}, ZipEntry{kUtf8CafeNfd + ".CDG", "cc", 0, kUtf8}}, ""},

        {"a trailing space", {ZipEntry{"Song.MP3", "a"}, ZipEntry{"song.CDG ", "c"}}, "Unsafe ZIP path component"},
        {"pair members in different folders", {ZipEntry{"a/song.mp3", "a"}, ZipEntry{"b/song.cdg", "c"}},
         "ZIP has no matched MP3/CDG pair"},
        {"no CDG at all", {ZipEntry{"song.mp3", "a"}, readme}, "ZIP has no matched MP3/CDG pair"},
        {"two pairs", withEntry(withEntry(karaokePair(), ZipEntry{"other.mp3", "a"}), ZipEntry{"other.cdg", "c"}),
         "Ambiguous MP3+G ZIP pairs"},
        {"a second CDG for the stem", withEntry(karaokePair(), ZipEntry{"song.cdg.cdg", "c"}), ""},
        {"names equal after case folding", withEntry(karaokePair(), ZipEntry{"SONG.mp3", "a"}),
         "Duplicate ZIP member identity"},
        {"names equal after normalisation",
         {ZipEntry{kUtf8CafeNfc + ".mp3", "a", 0, kUtf8}, ZipEntry{kUtf8CafeNfd + ".mp3", "a", 0, kUtf8},
          ZipEntry{"cafe.cdg", "c"}},
         "Duplicate ZIP member identity"},
        {"an empty path component", withEntry(karaokePair(), ZipEntry{"lyrics//x.txt", "x"}),
         "Unsafe ZIP path component"},
        {"a parent component", withEntry(karaokePair(), ZipEntry{"a/../x.txt", "x"}), "Unsafe ZIP path component"},
        {"a dot component", withEntry(karaokePair(), ZipEntry{"./x.txt", "x"}), "Unsafe ZIP path component"},
        {"a trailing full stop", withEntry(karaokePair(), ZipEntry{"notes.", "x"}), "Unsafe ZIP path component"},
        {"a control byte", withEntry(karaokePair(), ZipEntry{"a\tb.txt", "x"}), "Unsafe ZIP path component"},
        {"a DEL byte", withEntry(karaokePair(), ZipEntry{"a\x7F.txt", "x"}), "Unsafe ZIP path component"},
        {"an absolute name", withEntry(karaokePair(), ZipEntry{"/etc/x.txt", "x"}), "Unsafe ZIP member name"},
        {"a drive colon", withEntry(karaokePair(), ZipEntry{"c:x.txt", "x"}), "Unsafe ZIP member name"},
        {"a backslash", withEntry(karaokePair(), ZipEntry{"..\\x.txt", "x"}), "Unsafe ZIP member name"},
        {"a NUL byte", withEntry(karaokePair(), ZipEntry{std::string("x\0.txt", 6), "x"}), "Unsafe ZIP member name"},
        {"a name of 1025 bytes", withEntry(karaokePair(), ZipEntry{std::string(1025, 'n'), "x"}),
         "Unsafe ZIP member name"},
        {"a name of 1024 bytes", withEntry(karaokePair(), ZipEntry{std::string(1024, 'n'), "x"}), ""},
        {"UTF-8 bytes without the UTF-8 flag", {ZipEntry{kUtf8CafeNfc + ".mp3", "a"}, ZipEntry{"x.cdg", "c"}},
         "Legacy ZIP filenames require explicit decoding"},
        {"invalid UTF-8", {ZipEntry{"caf\xE9.mp3", "a", 0, kUtf8}, ZipEntry{"x.cdg", "c"}},
         "Invalid ZIP filename encoding"},
        {"a folder with data", withEntry(karaokePair(), ZipEntry{"lyrics/", "x", 0, 0, 20, 0, {}, 0x40}),
         "Nonempty ZIP directory member"},
        {"a symbolic link", withEntry(karaokePair(), ZipEntry{"link", "song.mp3", 0, 0, 20, 0, {}, 0xA0}),
         "ZIP symlink or special member is unsupported"},
        {"a file marked as a folder", withEntry(karaokePair(), ZipEntry{"x.txt", "x", 0, 0, 20, 0, {}, 0x40}),
         "ZIP symlink or special member is unsupported"},
        {"a folder marked as a file", withEntry(karaokePair(), ZipEntry{"d/", "", 0, 0, 20, 0, {}, 0x80}),
         "ZIP symlink or special member is unsupported"},
        {"a pipe", withEntry(karaokePair(), ZipEntry{"fifo", "", 0, 0, 20, 0, {}, 0x10}),
         "ZIP symlink or special member is unsupported"},
        {"version 45 to extract", pairWith([](ZipEntry& m, ZipEntry&) { m.version = 45; }),
         "Unsupported ZIP method/flags/disk/ZIP64"},
        {"bzip2", pairWith([](ZipEntry& m, ZipEntry&) { m.method = 12; }), "Unsupported ZIP method/flags/disk/ZIP64"},
        {"encrypted", pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 1; }), "Unsupported ZIP method/flags/disk/ZIP64"},
        {"stored with a deflate flag", pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 2; }),
         "Unsupported ZIP method/flags/disk/ZIP64"},
        {"a ZIP64 extra block", pairWith([](ZipEntry& m, ZipEntry&) { m.centralExtra = std::string("\x01\0\0\0", 4); }),
         "ZIP64 extra field is unsupported"},
        {"a truncated extra block", pairWith([](ZipEntry& m, ZipEntry&) { m.centralExtra = "UT\x05"; }),
         "Truncated ZIP extra field"},
        {"an extra payload past the field",
         pairWith([](ZipEntry& m, ZipEntry&) { m.centralExtra = std::string("UT\x09\0abcd", 8); }),
         "Truncated ZIP extra field payload"},
        {"stored sizes that differ", pairWith([](ZipEntry& m, ZipEntry&) { m.uncompressedSize = 41; }),
         "Stored ZIP size mismatch"},
        {"an empty MP3 member", pairWith([](ZipEntry& m, ZipEntry&) { m.data.clear(); }), "Empty karaoke ZIP member"},
        {"an empty CDG member", pairWith([](ZipEntry&, ZipEntry& c) { c.data.clear(); }), "Empty karaoke ZIP member"},
        {"an expanded total above 512 MiB",
         withEntry(pairWith([](ZipEntry& m, ZipEntry&) { m.method = 8; m.uncompressedSize = 200u << 20; }),
                   ZipEntry{"big.bin", "z", 8, 0, 20, 1, 313u << 20}),
         "ZIP expanded size exceeds limit"},
        {"an MP3 member of exactly 256 MiB",
         pairWith([](ZipEntry& m, ZipEntry&) { m.method = 8; m.uncompressedSize = 268435456; }), ""},
        {"an MP3 member one byte over 256 MiB",
         pairWith([](ZipEntry& m, ZipEntry&) { m.method = 8; m.uncompressedSize = 268435457; }),
         "ZIP audio exceeds the 256 MiB playback input limit"},
        {"a CDG member of exactly 64 MiB",
         pairWith([](ZipEntry&, ZipEntry& c) { c.method = 8; c.uncompressedSize = 67108864; }), ""},
        {"a CDG member one byte over 64 MiB",
         pairWith([](ZipEntry&, ZipEntry& c) { c.method = 8; c.uncompressedSize = 67108865; }),
         "ZIP graphics exceeds the 64 MiB CDG input limit"},
        {"two entries at one local header",
         pairWith([](ZipEntry&, ZipEntry& c) { c.localOffsetOverride = 0; }), "Duplicate ZIP member identity"},
        {"a member placed in the directory",
         pairWith([](ZipEntry&, ZipEntry& c) { c.localOffsetOverride = 200; }), "ZIP member extent overlaps directory"},

        {"local flags that differ", pairWith([](ZipEntry& m, ZipEntry&) { m.localFlags = 0x0800; }),
         "ZIP local header disagrees with directory"},
        {"a local name that differs", pairWith([](ZipEntry& m, ZipEntry&) { m.localName = "SONG.mp3"; }),
         "ZIP local filename disagrees with directory"},
        {"a local name of another length", pairWith([](ZipEntry& m, ZipEntry&) { m.localName = "song.mp3x"; }),
         "ZIP local member geometry exceeds data region"},
        {"a local extra block of ZIP64", pairWith([](ZipEntry& m, ZipEntry&) { m.localExtra = std::string("\x01\0\0\0", 4); }),
         "ZIP64 extra field is unsupported"},
        {"a local extra field of 40,000 bytes",
         pairWith([](ZipEntry& m, ZipEntry&) { m.localExtra = "xx" + std::string("\x3C\x9C", 2) + std::string(39996, 'e'); }), ""},
        {"local sizes that differ", pairWith([](ZipEntry& m, ZipEntry&) { m.localCompressedSize = 39; }),
         "ZIP local sizes/CRC disagree with directory"},
        {"a signed data descriptor",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; m.descriptor = Descriptor::Signed; m.zeroLocalSizes = true; }), ""},
        {"a bare data descriptor",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; m.descriptor = Descriptor::Bare; m.zeroLocalSizes = true; }), ""},
        {"a bare descriptor whose CRC looks like the signature",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; m.crc32 = 0x08074B50; m.descriptor = Descriptor::Bare; }), ""},
        {"a descriptor whose CRC is its signature",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; m.crc32 = 0x08074B50; m.descriptor = Descriptor::Signed; }), ""},
        {"a descriptor with non-zero local sizes that differ",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; m.descriptor = Descriptor::Signed; m.localCompressedSize = 7; }),
         "ZIP descriptor local fields disagree with directory"},
        {"a descriptor flag with no descriptor before the directory",
         pairWith([](ZipEntry&, ZipEntry& c) { c.flags = 8; }), "Truncated ZIP data descriptor"},
        {"a descriptor flag whose next bytes are another member",
         pairWith([](ZipEntry& m, ZipEntry&) { m.flags = 8; }), "ZIP data descriptor disagrees with directory"},
    };
    // Among the rows, those with CRC 0x08074B50 are the tight ones. That value is also the
    // descriptor signature, so the first four bytes cannot tell a bare 12-byte descriptor from a
    // signed 16-byte one, and both layouts have to pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(buildZip(c.entries).bytes), c.refusal);
    }
}

// The values are chosen so that a mix-up shows: the MP3 has 300 compressed and 1000 uncompressed
// bytes, the CRCs differ, and the pair stands third and fourth, after a plain file and a folder.
// The expected offsets come from the builder's record of where it put each member.
TEST(ZipInspection, DescribesThePairAndEveryMemberWithItsDataOffset) {
    ZipEntry readme{"Readme.txt", "read me first"};
    ZipEntry folder{"extras/", "", 0, 0, 20, 0, {}, 0x40};
    ZipEntry mp3{"extras/Song.mp3", std::string(300, 'm'), 8, 0x0808, 20, 0xCAFEF00D, 1000};
    mp3.descriptor = Descriptor::Signed;
    // With zeros in the local header, the sizes 300 and 1000 have to come from elsewhere in the
    // archive, and the expected member below demands them.
    mp3.zeroLocalSizes = true;
    ZipEntry cdg{"extras/song.CDG", std::string(480, 'g'), 0, 0, 20, 0x0BADF00D};
    // A well-formed extra field of 9 bytes: 2 for the ID, 2 for the length 5, then 5 of payload.
    // It moves the CDG data to 30 + 15 + 9 = 54 bytes after its local header, so an offset worked
    // out without the local extra length would be 9 short.
    cdg.localExtra = std::string("UT\x05\0\x03\x01\x02\x03\x04", 9);
    const ZipArchive archive = buildZip({readme, folder, mp3, cdg}, ZipArchiveOptions{"archive comment"});
    const RuzazidZipInspection inspection = inspectBytes(archive.bytes);
    // Fatal on a mismatch, because the checks below index members 0 to 3.
    ASSERT_EQ(inspection.members.size(), 4u);
    const RuzazidZipMember expectedMp3{"extras/Song.mp3", 0xCAFEF00D, 300, 1000, archive.localOffsets[2], 8, 0x0808,
                                       archive.dataOffsets[2]};
    const RuzazidZipMember expectedCdg{"extras/song.CDG", 0x0BADF00D, 480, 480, archive.localOffsets[3], 0, 0,
                                       archive.dataOffsets[3]};
    EXPECT_EQ(inspection.mp3, expectedMp3);
    EXPECT_EQ(inspection.cdg, expectedCdg);
    EXPECT_EQ(inspection.members[2], expectedMp3);
    EXPECT_EQ(inspection.members[3], expectedCdg);
    EXPECT_EQ(inspection.members[0].name, "Readme.txt");
    EXPECT_EQ(inspection.members[0].dataOffset, archive.dataOffsets[0]);
    EXPECT_EQ(inspection.members[1].name, "extras/");
    // Member data follows a local header of at least 30 bytes, so 0 could only be an offset that
    // was not filled in.
    EXPECT_NE(inspection.mp3.dataOffset, 0u);
}

// Overwrites one field of the last end record and keeps the archive's length, so nothing else
// moves. The bytes must hold such a record. fieldOffset counts from its signature: 4 and 6 are the
// disk numbers, 8 and 10 the entry counts, 16 the directory offset, 20 the comment length. A width
// of 2 writes two bytes, any other width four.
std::string withEndRecordField(std::string bytes, size_t fieldOffset, uint32_t value, int width) {
    const size_t record = bytes.rfind(std::string("PK\x05\x06", 4));
    std::string field;
    if (width == 2) putLe16(field, value);
    else putLe32(field, value);
    bytes.replace(record + fieldOffset, field.size(), field);
    return bytes;
}

// Changes just the length at offset 32 of the last directory entry and adds no comment bytes, so
// with a length of 1 the entry claims one byte more than the directory holds.
std::string withLastEntryCommentLength(std::string bytes, uint16_t length) {
    const size_t entry = bytes.rfind(std::string("PK\x01\x02", 4));
    std::string field;
    putLe16(field, length);
    bytes.replace(entry + 32, 2, field);
    return bytes;
}

TEST(ZipInspection, FindsTheEndRecordAndRefusesSplitArchives) {
    const std::string plain = buildZip(karaokePair()).bytes;
    // A comment that holds an end-record signature whose comment length does not reach the end.
    std::string fakeRecord("PK\x05\x06", 4);
    // Signature, 16 zero bytes and length make 22 bytes, the size of a whole end record. The
    // length says 5 but 10 bytes of text follow, so this record does not end with the file. A
    // search from the back meets it before the real one and has to go on.
    fakeRecord += std::string(16, '\0') + std::string("\x05\0", 2);
    const std::string fakeInComment = buildZip(karaokePair(), ZipArchiveOptions{fakeRecord + "tail bytes"}).bytes;
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal;
    };
    // 65,535 is the longest comment a 16-bit length can state, so that row puts the end record as
    // far from the end as it can be. For the counts, 3 stated for two entries sends the reader
    // into bytes that are no entry, while 2 stated for three leaves directory bytes unread.
    const Case cases[] = {
        {"a false signature inside the comment", fakeInComment, ""},
        {"a comment of 65,535 bytes", buildZip(karaokePair(), ZipArchiveOptions{std::string(65535, 'c')}).bytes, ""},
        {"a comment length past the end", withEndRecordField(plain, 20, 1, 2), "ZIP end record is missing or truncated"},
        {"no end record", plain.substr(0, plain.size() - 22) + std::string(22, 'x'),
         "ZIP end record is missing or truncated"},
        {"bytes between directory and end record",
         buildZip(karaokePair(), ZipArchiveOptions{"", std::nullopt, "junk"}).bytes,
         "Invalid ZIP end-record directory geometry"},
        {"a second disk", withEndRecordField(plain, 4, 1, 2), "Split/ZIP64 archive is unsupported"},
        {"a directory on another disk", withEndRecordField(plain, 6, 1, 2), "Split/ZIP64 archive is unsupported"},
        {"a per-disk count that differs", withEndRecordField(plain, 8, 3, 2), "Split/ZIP64 archive is unsupported"},
        {"a ZIP64 entry count", withEndRecordField(withEndRecordField(plain, 8, 0xFFFF, 2), 10, 0xFFFF, 2),
         "Split/ZIP64 archive is unsupported"},
        {"a ZIP64 directory offset", withEndRecordField(plain, 16, 0xFFFFFFFF, 4), "Split/ZIP64 archive is unsupported"},
        {"a single entry", buildZip({ZipEntry{"song.mp3", "a"}}).bytes, "Invalid ZIP end-record directory geometry"},
        {"more entries counted than written", buildZip(karaokePair(), ZipArchiveOptions{"", 3}).bytes,
         "Invalid ZIP directory signature/count"},
        {"fewer entries counted than written",
         buildZip(withEntry(karaokePair(), ZipEntry{"x.txt", "x"}), ZipArchiveOptions{"", 2}).bytes,
         "ZIP directory count/size mismatch"},
        {"an entry running past the directory", withLastEntryCommentLength(plain, 1),
         "Truncated ZIP directory entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.bytes), c.refusal);
    }
}

TEST(ZipInspection, RefusesOverlappingMembersButAcceptsTouchingOnes) {
    // The MP3 member's stored data is itself the complete local record of
    // the CDG member, so both local headers check out but share bytes.
    const ZipArchive inner = buildZip({ZipEntry{"song.cdg", std::string(48, 'c')}, ZipEntry{"x", "x"}});
    const std::string cdgRecord = inner.bytes.substr(0, inner.dataOffsets[0] + 48);
    ZipEntry mp3{"song.mp3", cdgRecord};
    ZipEntry cdg{"song.cdg", std::string(48, 'c')};
    // The local header takes 30 bytes and the name song.mp3 takes 8, so the CDG's directory entry
    // points at 38. The MP3 member then runs from 0 to 124 and the CDG member from 38 to 124.
    cdg.localOffsetOverride = 30 + 8;  // inside the MP3 member's data
    EXPECT_EQ(refusalOf(buildZip({mp3, cdg}).bytes), "Overlapping ZIP members");
    // The first member ends exactly where the second starts; a check that took equal bounds for
    // overlap would refuse this ordinary layout.
    EXPECT_EQ(refusalOf(buildZip(karaokePair()).bytes), "");  // members back to back
}

TEST(ZipInspection, ReadsWithinTheFileAndHonoursCancellation) {
    const std::string plain = buildZip(karaokePair()).bytes;
    EXPECT_EQ(refusalOf(std::string(21, 'x')), "ZIP file size exceeds bounds");
    // 512 MiB plus one byte. Just the claimed size is that large, so the test needs no huge file.
    EXPECT_EQ(refusalOf(plain, {}, 536870913), "ZIP file size exceeds bounds");
    // A file that is shorter than its size said (it shrank after the size
    // was taken); exactly 512 MiB passes the size bound and then runs short.
    TemporaryFolder folder;
    const auto path = folder / "song.zip";
    std::ofstream(path, std::ios::binary) << plain;
    for (uint64_t claimed : {uint64_t{536870912}, uint64_t{plain.size() + 10}}) {
        // A file stream, because it can seek past its end and then comes up short on the read. A
        // string stream would refuse the seek itself.
        std::ifstream file(path, std::ios::binary);
        try {
            inspectRuzazidZip(file, claimed, {});
            ADD_FAILURE() << "accepted with size " << claimed;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Truncated ZIP metadata read");
        }
    }

    // Counts how often the inspection asks. The lambdas share it by reference, so it goes back to
    // 0 before each further run.
    int calls = 0;
    EXPECT_EQ(refusalOf(plain, [&] { return ++calls == 1; }), "ZIP inspection cancelled");
    // Asked before the tail chunk, before the directory chunk, then once more:
    // the third answer stops even a directory that would be refused.
    std::string broken = plain;
    // Spoils the first directory entry's signature. The offset from a second build fits these
    // bytes because both builds use the same entries and options.
    broken[buildZip(karaokePair()).directoryOffset] = 'X';
    calls = 0;
    EXPECT_EQ(refusalOf(broken, [&] { return ++calls == 3; }), "ZIP inspection cancelled");
    calls = 0;
    // The count stays below 99, so the answer is never true. This shows that the archive is
    // refused by itself and that the cancellation above came first.
    EXPECT_EQ(refusalOf(broken, [&] { return ++calls == 99; }), "Invalid ZIP directory signature/count");
}

// The limit is on the sum over the members: each field here is as long as its 16-bit length allows
// and is accepted as such. 128 of them stay just under 8 MiB, while 129 make 8,454,015 bytes.
TEST(ZipInspection, CountsLocalExtraFieldsAcrossMembers) {
    auto withExtras = [](size_t members) {
        std::vector<ZipEntry> entries = karaokePair();
        for (size_t i = 0; i < members; ++i) {
            // The number keeps the names distinct; equal names would be refused as duplicate
            // members instead.
            ZipEntry e{"pad" + std::to_string(i), "p"};
            e.localExtra = "xx" + std::string("\xFB\xFF", 2) + std::string(65531, 'e');  // 65,535 bytes
            entries.push_back(std::move(e));
        }
        return buildZip(entries).bytes;
    };
    EXPECT_EQ(refusalOf(withExtras(128)), "");  // 8,388,480 bytes
    EXPECT_EQ(refusalOf(withExtras(129)), "ZIP local extra fields exceed metadata limit");
}

}  // namespace
}  // namespace zarn::core
