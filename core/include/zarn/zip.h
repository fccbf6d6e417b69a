/* Karaoke ZIP directories.
 *
 * A karaoke ZIP carries one MP3+G song: an MP3 member and a CDG member
 * whose names differ only in the extension. These entries check an
 * archive's structure against a strict profile (no ZIP64, no split
 * archives, no encryption, stored or deflated members only, safe member
 * names, no duplicate or overlapping members, at most 512 MiB) and find
 * the one MP3/CDG pair. They work on bytes the caller read from the file:
 * the tail, the central directory and, per member, the local header, name,
 * extra field and data descriptor. They never read member data and never
 * touch the file.
 *
 * Call order for one archive: end record, directory parse (copy the members
 * out, then free the handle), the local check in stages 0, 1 and 2 for each
 * member in directory order, then the overlap check over all members.
 *
 * Every entry answers with an error text: length 0 means success, anything
 * else is one fixed UTF-8 message of at most 256 bytes, owned by the library
 * and valid for the life of the process. Arguments that break an entry's
 * contract give "Invalid ZIP ABI range". All numbers in archives are
 * little-endian. The entries are pure and callable from any thread. */
#ifndef ZARN_ZIP_H
#define ZARN_ZIP_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct RuzazidZipText {
    const char* data;
    uint64_t length; /* 0: success */
} RuzazidZipText;

/* Where the central directory is, from the end record. */
typedef struct RuzazidZipLocation {
    uint32_t directoryOffset;
    uint32_t directorySize;
    uint32_t entryCount;
} RuzazidZipLocation;

/* One member as the central directory describes it. */
typedef struct RuzazidZipMemberView {
    const char* name; /* exactly as stored, not folded */
    uint64_t nameLength;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeaderOffset;
    uint16_t method; /* 0 stored, 8 deflated */
    uint16_t flags;
    uint32_t dataOffset; /* always 0 from the directory parse */
} RuzazidZipMemberView;

typedef struct RuzazidZipDirectoryOutput {
    RuzazidZipText error;
    const RuzazidZipMemberView* members; /* valid until the handle is freed */
    uint64_t memberCount;
    uint64_t mp3Index;
    uint64_t cdgIndex;
} RuzazidZipDirectoryOutput;

/* Filled by the local check: stage 0 the first six fields (the last three
 * as the local header has them) and extentEnd = 0, stage 2 extentEnd. */
typedef struct RuzazidZipLocalGeometry {
    uint32_t dataStart;
    uint32_t nameLength;
    uint32_t extraLength;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t extentEnd; /* just past the member's data and data descriptor */
} RuzazidZipLocalGeometry;

/* The bytes one member occupies: local header offset to its extentEnd. */
typedef struct RuzazidZipExtent {
    uint64_t start;
    uint64_t end;
} RuzazidZipExtent;

typedef struct RuzazidZipDirectory RuzazidZipDirectory;

/* Finds the end record in the file's last min(fileSize, 65557) bytes and
 * writes where the directory is. Refuses split and ZIP64 archives and a
 * directory that does not end right where the end record begins. */
ZARN_CORE_API RuzazidZipText zarn_lib_zip_end_record(const uint8_t* tail, uint64_t tailLength, uint64_t fileSize,
                                                     RuzazidZipLocation* location) ZARN_NOEXCEPT;

/* Checks every directory entry and finds the MP3/CDG pair (names compared
 * after Unicode case and normalisation folding). Returns a handle that owns
 * the member records, or null: then output->error says why, or is empty when
 * an argument was malformed and the output was left untouched. */
ZARN_CORE_API RuzazidZipDirectory* zarn_lib_zip_directory_parse(const uint8_t* directory, uint64_t directoryLength,
                                                                uint64_t directoryOffset, uint64_t fileSize,
                                                                uint64_t entryCount, uint64_t audioLimit,
                                                                uint64_t graphicsLimit,
                                                                RuzazidZipDirectoryOutput* output) ZARN_NOEXCEPT;

/* Releases a directory handle and its member names; null is ignored. */
ZARN_CORE_API void zarn_lib_zip_directory_free(RuzazidZipDirectory* directory) ZARN_NOEXCEPT;

/* One member's local records against its directory entry. Stage 0: the 30
 * header bytes; stage 1: the local name and extra field, with the running
 * total of local extra bytes; stage 2: the data descriptor bytes (at most
 * 16, only with flag bit 3). `dataLimit` is the directory offset: no member
 * data may reach it. Views a stage does not use are ignored. */
ZARN_CORE_API RuzazidZipText zarn_lib_zip_local_header_check(
    uint32_t stage, const RuzazidZipMemberView* member, const uint8_t* header, uint64_t headerLength,
    const uint8_t* name, uint64_t nameLength, const uint8_t* extra, uint64_t extraLength,
    const uint8_t* descriptor, uint64_t descriptorLength, uint64_t dataLimit, uint64_t extraTotal,
    RuzazidZipLocalGeometry* geometry) ZARN_NOEXCEPT;

/* "Overlapping ZIP members" when two of the 1 to 4096 extents share a byte;
 * extents that only touch are fine. */
ZARN_CORE_API RuzazidZipText zarn_lib_zip_extent_overlap_check(const RuzazidZipExtent* extents,
                                                               uint64_t count) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
