// The ZIP directory entries called directly: their argument contracts and
// the answers the inspection relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zarn/zip.h"
#include "zip_archive_builder.h"

namespace zarn::core {
namespace {

using testing::buildZip;
using testing::karaokePair;
using testing::ZipArchive;

// Runs tables of calls against the library's ZIP functions, from finding the end record through
// parsing the directory and checking local headers to comparing member extents. Inputs come from
// buildZip or are set by hand, often one step past a limit, and each row names the answer it
// expects. Most functions answer with a RuzazidZipText, where an empty text means accepted; textOf
// turns it into a string and does not touch the data pointer when the length is 0. The directory
// parser instead returns a handle, null on refusal, which the caller has to free.
std::string textOf(RuzazidZipText text) { return text.length == 0 ? "" : std::string(text.data, text.length); }

// The pointer borrows the string's storage, so the string must outlive the call and stay
// unchanged.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ZipEndRecordEntry, ChecksItsArgumentsBeforeSearching) {
    const std::string archive = buildZip(karaokePair()).bytes;
    const uint64_t size = archive.size();
    // One byte past an 8-aligned address is odd, which guarantees the misalignment; the pointer is
    // only passed on, never read here.
    alignas(8) uint8_t slotBytes[16] = {};
    auto* misaligned = reinterpret_cast<RuzazidZipLocation*>(slotBytes + 1);
    // An end record is 22 bytes plus a comment of at most 65,535, so 65,557 is the longest useful
    // tail and this is one byte more.
    std::vector<uint8_t> large(65558);
    RuzazidZipLocation location{};
    struct Case {
        const char* name;
        const uint8_t* tail;
        uint64_t tailLength, fileSize;
        RuzazidZipLocation* slot;
        std::string refusal;
    };
    // Bad pointers and an oversized tail get the range text; a tail or file size that cannot work
    // gets the buffer/size text. A small file must be passed whole, so 293 of its 294 bytes are
    // refused. 21 is one short of the smallest end record, and 536870913 is 512 MiB plus one.
    const Case cases[] = {
        {"the whole small file", bytesOf(archive), size, size, &location, ""},
        {"no slot", bytesOf(archive), size, size, nullptr, "Invalid ZIP ABI range"},
        {"a misaligned slot", bytesOf(archive), size, size, misaligned, "Invalid ZIP ABI range"},
        {"a null tail with a length", nullptr, size, size, &location, "Invalid ZIP ABI range"},
        {"a tail above the window", large.data(), large.size(), 1 << 20, &location, "Invalid ZIP ABI range"},
        {"a slot inside the tail", large.data(), 65557, 1 << 20, reinterpret_cast<RuzazidZipLocation*>(large.data() + 64),
         "Invalid ZIP ABI range"},
        {"a tail shorter than the file", bytesOf(archive) + 1, size - 1, size, &location,
         "Invalid ZIP end-record buffer/size"},
        {"a file of 21 bytes", bytesOf(archive), 21, 21, &location, "Invalid ZIP end-record buffer/size"},
        {"a file above 512 MiB", large.data(), 65557, 536870913, &location, "Invalid ZIP end-record buffer/size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(zarn_lib_zip_end_record(c.tail, c.tailLength, c.fileSize, c.slot)), c.refusal);
    }
    // Only the first row is accepted and later refused rows share its slot, so these values also
    // show that a refusal leaves an earlier answer in place.
    const ZipArchive built = buildZip(karaokePair());
    EXPECT_EQ(location.directoryOffset, built.directoryOffset);
    EXPECT_EQ(location.directorySize, built.directorySize);
    EXPECT_EQ(location.entryCount, 2u);
}

TEST(ZipDirectoryEntry, MalformedArgumentsLeaveTheOutputUntouched) {
    const ZipArchive archive = buildZip(karaokePair());
    const std::string directory = archive.bytes.substr(archive.directoryOffset, archive.directorySize);
    const uint64_t size = archive.bytes.size();
    std::vector<uint8_t> huge(8 * 1024 * 1024 + 1);
    // The alignment puts block + 4 off the 8-byte boundary, and the spare 64 bytes keep that
    // shifted output inside the array.
    alignas(8) uint8_t block[sizeof(RuzazidZipDirectoryOutput) + 64] = {};
    struct Case {
        const char* name;
        const uint8_t* directory;
        uint64_t length;
        RuzazidZipDirectoryOutput* output;
    };
    const Case cases[] = {
        {"no output", bytesOf(directory), directory.size(), nullptr},
        {"a misaligned output", bytesOf(directory), directory.size(),
         reinterpret_cast<RuzazidZipDirectoryOutput*>(block + 4)},
        {"a directory above 8 MiB", huge.data(), huge.size(), reinterpret_cast<RuzazidZipDirectoryOutput*>(block)},
        {"an output inside the directory", huge.data(), 1000, reinterpret_cast<RuzazidZipDirectoryOutput*>(huge.data() + 64)},
        {"a null directory with a length", nullptr, 10, reinterpret_cast<RuzazidZipDirectoryOutput*>(block)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each row with a nonzero pattern, so that even a write of zeros would show
        // in the count below.
        std::memset(block, 0x5A, sizeof block);
        EXPECT_EQ(zarn_lib_zip_directory_parse(c.directory, c.length, archive.directoryOffset, size, 2, 1 << 28,
                                               1 << 26, c.output),
                  nullptr);
        EXPECT_EQ(std::count(block, block + sizeof block, 0x5A), static_cast<long>(sizeof block));
    }
    // Null, which is what a refused parse returns, has to be accepted here without a crash.
    zarn_lib_zip_directory_free(nullptr);
}

TEST(ZipDirectoryEntry, RefusesOutOfBoundsGeometryAndHandsOutOwnedMembers) {
    const ZipArchive archive = buildZip(karaokePair());
    const std::string directory = archive.bytes.substr(archive.directoryOffset, archive.directorySize);
    const uint64_t size = archive.bytes.size();
    struct Case {
        const char* name;
        uint64_t offset, fileSize, count;
    };
    // These arguments are well formed, so the refusal is written to output.error, unlike in the
    // previous test. The directory holds two entries in 108 bytes: a count of 1 does not match it,
    // and a start of 284 in the 294-byte file would end at 392.
    const Case cases[] = {
        {"one entry", archive.directoryOffset, size, 1},
        {"4,097 entries", archive.directoryOffset, size, 4097},
        {"an offset past the file", size + 1, size, 2},
        {"a directory running past the file", size - 10, size, 2},
        {"a file above 512 MiB", archive.directoryOffset, 536870913, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh output per row keeps one row's error text from passing for the next row's.
        RuzazidZipDirectoryOutput output{};
        EXPECT_EQ(zarn_lib_zip_directory_parse(bytesOf(directory), directory.size(), c.offset, c.fileSize, c.count,
                                               1 << 28, 1 << 26, &output),
                  nullptr);
        EXPECT_EQ(textOf(output.error), "ZIP directory exceeds package bounds");
        EXPECT_EQ(output.members, nullptr);
    }

    RuzazidZipDirectoryOutput output{};
    // Parsed from a separate buffer that is overwritten below, so a name still pointing into it
    // would read as a run of x.
    std::string copy = directory;
    RuzazidZipDirectory* handle = zarn_lib_zip_directory_parse(bytesOf(copy), copy.size(), archive.directoryOffset,
                                                               size, 2, 1 << 28, 1 << 26, &output);
    // Fatal on failure, because the checks below index output.members.
    ASSERT_NE(handle, nullptr);
    copy.assign(copy.size(), 'x');  // the handle keeps its own copy of the names
    ASSERT_EQ(output.memberCount, 2u);
    EXPECT_EQ(output.error.length, 0u);
    EXPECT_EQ(output.mp3Index, 0u);
    EXPECT_EQ(output.cdgIndex, 1u);
    EXPECT_EQ(std::string(output.members[1].name, output.members[1].nameLength), "song.cdg");
    EXPECT_EQ(output.members[1].localHeaderOffset, archive.localOffsets[1]);
    // The directory alone cannot place the data: that depends on the name and extra lengths in the
    // local header, so the offset is still 0 here.
    EXPECT_EQ(output.members[1].dataOffset, 0u);
    // Freed last, because the name read above lives in the handle's own copy.
    zarn_lib_zip_directory_free(handle);
}

TEST(ZipLocalCheckEntry, ChecksStageAndContract) {
    const ZipArchive archive = buildZip(karaokePair());
    const std::string name = "song.mp3";
    // Agrees with the first entry of karaokePair: the default CRC and 40 bytes both stored and
    // unpacked.
    const RuzazidZipMemberView member{name.data(), name.size(), 0x1234ABCD, 40, 40, 0, 0, 0, 0};
    // 0xE9 opens a multi-byte UTF-8 sequence and nothing follows it, so the name is not valid
    // UTF-8.
    const std::string badName = "caf\xE9";
    const RuzazidZipMemberView badMember{badName.data(), badName.size(), 0, 0, 0, 0, 0, 0, 0};
    const uint8_t* header = bytesOf(archive.bytes);
    // Member data has to end by the start of the directory, which is 164 here.
    const uint64_t limit = archive.directoryOffset;
    std::vector<uint8_t> big(65536);
    struct Case {
        const char* name;
        uint32_t stage;
        const RuzazidZipMemberView* member;
        const uint8_t* header;
        uint64_t headerLength;
        const uint8_t* extra;
        uint64_t extraLength;
        uint64_t dataLimit;
        // False passes a null geometry pointer.
        bool geometry;
        std::string refusal;
    };
    // The fixed header is 30 bytes: a longer view is a range error, a shorter one counts as
    // truncated. The data ends at 30 + 8 + 40 = 78, so a limit of 77 cuts off its last byte. Stage
    // 0 ignores the extra view, so a null pointer with length 77 passes, while stage 1 refuses
    // 65,536 bytes, one more than a 16-bit length can hold.
    const Case cases[] = {
        {"stage 0 accepted", 0, &member, header, 30, nullptr, 0, limit, true, ""},
        {"stage 3", 3, &member, header, 30, nullptr, 0, limit, true, "Invalid ZIP ABI stage"},
        {"no geometry", 0, &member, header, 30, nullptr, 0, limit, false, "Invalid ZIP ABI range"},
        {"no member", 0, nullptr, header, 30, nullptr, 0, limit, true, "Invalid ZIP ABI range"},
        {"a member name that is not UTF-8", 0, &badMember, header, 30, nullptr, 0, limit, true, "Invalid ZIP ABI range"},
        {"a data limit above 512 MiB", 0, &member, header, 30, nullptr, 0, 536870913, true, "Invalid ZIP ABI range"},
        {"a header view of 31 bytes", 0, &member, header, 31, nullptr, 0, limit, true, "Invalid ZIP ABI range"},
        {"a header of 29 bytes", 0, &member, header, 29, nullptr, 0, limit, true, "Truncated ZIP directory"},
        {"a header of 3 bytes", 0, &member, header, 3, nullptr, 0, limit, true, "Truncated ZIP directory"},
        {"a data limit inside the data", 0, &member, header, 30, nullptr, 0, 30 + 8 + 39, true,
         "ZIP local member geometry exceeds data region"},
        {"unused views are not looked at", 0, &member, header, 30, nullptr, 77, limit, true, ""},
        {"stage 1 with an extra view of 65,536 bytes", 1, &member, nullptr, 0, big.data(), big.size(), limit, true,
         "Invalid ZIP ABI range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuzazidZipLocalGeometry geometry{};
        const RuzazidZipText text = zarn_lib_zip_local_header_check(
            c.stage, c.member, c.header, c.headerLength, bytesOf(name), name.size(), c.extra, c.extraLength, nullptr, 0,
            c.dataLimit, 0, c.geometry ? &geometry : nullptr);
        EXPECT_EQ(textOf(text), c.refusal);
        // An accepted header must also place the data, at 30 + 8 = 38, right after the name.
        if (c.refusal.empty() && c.stage == 0) {
            EXPECT_EQ(geometry.dataStart, 38u);
            EXPECT_EQ(geometry.nameLength, 8u);
            EXPECT_EQ(geometry.compressedSize, 40u);
        }
    }
}

TEST(ZipLocalCheckEntry, ReadsBothDataDescriptorForms) {
    const std::string name = "song.mp3";
    // Flag 0x0008 says that a descriptor follows the data; 100 is the compressed size and 300 the
    // uncompressed one, in the order the lambda below writes them.
    const RuzazidZipMemberView member{name.data(), name.size(), 0xAABBCCDD, 100, 300, 0, 8, 0x0008, 0};
    // Gives 16 bytes with the signature and 12 without. The sizes always agree with the member, so
    // a refused row comes down to the CRC, the bytes passed or the limit.
    auto descriptor = [](bool signature, uint32_t crc) {
        std::string bytes;
        if (signature) testing::putLe32(bytes, 0x08074B50);
        testing::putLe32(bytes, crc);
        testing::putLe32(bytes, 100);
        testing::putLe32(bytes, 300);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // The room for a descriptor is this minus 138: 149 leaves 11 bytes, one too few for the
        // bare form, and 137 falls inside the data. With 1000 there is room enough, so passing
        // only 8 bytes is a short read and gets a different text.
        uint64_t dataLimit;
        std::string refusal;
        // Just past the descriptor: 138 + 16 = 154 signed, 138 + 12 = 150 bare, even when four
        // more bytes follow the bare one. A refusal leaves the 0 that geometry starts with.
        uint32_t extentEnd;
    };
    // Data runs from 38 to 138.
    const Case cases[] = {
        {"signed", descriptor(true, 0xAABBCCDD), 1000, "", 154},
        {"bare", descriptor(false, 0xAABBCCDD), 1000, "", 150},
        {"bare, followed by the next header", descriptor(false, 0xAABBCCDD) + "PK\x03\x04", 1000, "", 150},
        {"signed with a wrong CRC", descriptor(true, 1), 1000, "ZIP data descriptor disagrees with directory", 0},
        {"bare with a wrong CRC", descriptor(false, 1), 1000, "ZIP data descriptor disagrees with directory", 0},
        {"room for only 11 bytes", descriptor(false, 0xAABBCCDD).substr(0, 11), 149, "Truncated ZIP data descriptor", 0},
        {"fewer bytes passed than the limit leaves", descriptor(false, 0xAABBCCDD).substr(0, 8), 1000,
         "Truncated ZIP directory", 0},
        {"a data limit before the data end", "", 137, "Invalid ZIP ABI range", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage 2 builds on geometry from the header check, set by hand here with the data at 38.
        // It is renewed for each row so that an old extentEnd cannot carry over.
        RuzazidZipLocalGeometry geometry{38, 8, 0, 0, 0, 0, 0};
        const RuzazidZipText text = zarn_lib_zip_local_header_check(2, &member, nullptr, 0, nullptr, 0, nullptr, 0,
                                                                    bytesOf(c.bytes), c.bytes.size(), c.dataLimit, 0,
                                                                    &geometry);
        EXPECT_EQ(textOf(text), c.refusal);
        EXPECT_EQ(geometry.extentEnd, c.extentEnd);
    }
}

TEST(ZipOverlapEntry, RefusesSharedBytesOnly) {
    struct Case {
        const char* name;
        // Start and end, with the end excluded: {0, 100} and {100, 200} touch but share no byte.
        std::vector<RuzazidZipExtent> extents;
        std::string refusal;
    };
    const Case cases[] = {
        {"one member", {{0, 100}}, ""},
        {"touching, out of order", {{100, 200}, {0, 100}, {200, 201}}, ""},
        {"one byte shared", {{0, 101}, {100, 200}}, "Overlapping ZIP members"},
        {"one inside another", {{0, 1000}, {2000, 3000}, {500, 600}}, "Overlapping ZIP members"},
        {"same start", {{50, 60}, {50, 80}}, "Overlapping ZIP members"},
        {"none", {}, "Invalid ZIP ABI range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(zarn_lib_zip_extent_overlap_check(c.extents.data(), c.extents.size())), c.refusal);
    }
    // Many members, overlapping only at the end: the sort must still bring the pair together.
    std::vector<RuzazidZipExtent> many;
    // The list arrives in reverse order: 4,095 extents of 100 bytes, each ending where the one
    // pushed before it starts.
    for (uint64_t i = 4095; i > 0; --i) many.push_back({i * 100, i * 100 + 100});
    EXPECT_EQ(textOf(zarn_lib_zip_extent_overlap_check(many.data(), many.size())), "");
    // Lies inside {409500, 409600}, which is the first element while this is the last, so the two
    // are as far apart as the list allows.
    many.push_back({409550, 409560});
    EXPECT_EQ(textOf(zarn_lib_zip_extent_overlap_check(many.data(), many.size())), "Overlapping ZIP members");
    // Overlaps nothing itself but raises the count to 4,097. The earlier overlap is still in the
    // list, so the range text shows that the count is judged first.
    many.push_back({0, 1});
    EXPECT_EQ(textOf(zarn_lib_zip_extent_overlap_check(many.data(), many.size())), "Invalid ZIP ABI range");
}

}  // namespace
}  // namespace zarn::core
