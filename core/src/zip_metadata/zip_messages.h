// The fixed refusal texts of the ZIP directory entries, and the limits of
// the karaoke ZIP profile they name.
#pragma once

#include <cstdint>
#include <string_view>

#include "zarn/zip.h"

namespace zarn::core::zip {

// Far below 4 GiB, so a position inside an accepted archive fits the 32-bit fields of the
// geometry.
inline constexpr uint64_t kArchiveLimit = 512ULL * 1024 * 1024;
inline constexpr uint64_t kEndRecordBytes = 22;
// The comment length is a 16-bit field, so the end record starts within the last 65557 bytes of
// the file.
inline constexpr uint64_t kTailWindow = kEndRecordBytes + 65535;
inline constexpr uint64_t kDirectoryLimit = 8ULL * 1024 * 1024;
// A pair needs two members, one MP3 and one CDG.
inline constexpr uint64_t kEntryMinimum = 2;
// Bounds the vector reserved for the directory as well as the extents that are copied and sorted.
inline constexpr uint64_t kEntryLimit = 4096;
// Counted in bytes, so a name in non-ASCII UTF-8 reaches it with fewer characters.
inline constexpr uint64_t kNameLimit = 1024;
// One extra field has at most 65535 bytes, so only a sum can pass this limit: it takes at least
// 129 full fields.
inline constexpr uint64_t kLocalExtraLimit = 8ULL * 1024 * 1024;
// Applies to the sum of the declared uncompressed sizes of the whole directory, including members
// that are not part of the pair.
inline constexpr uint64_t kExpandedLimit = 512ULL * 1024 * 1024;
inline constexpr uint64_t kDirectoryEntryBytes = 46;
inline constexpr uint64_t kLocalHeaderBytes = 30;
// Version 2.0 of the format, which covers deflate and folders. The whole 16-bit field is compared,
// so a nonzero high byte is refused too.
inline constexpr uint32_t kVersionLimit = 20;
inline constexpr uint32_t kMarker32 = 0xFFFFFFFF;
inline constexpr uint16_t kUtf8NamesFlag = 0x0800;
inline constexpr uint16_t kDataDescriptorFlag = 0x0008;

// Values as readLe32 returns them: the end record starts with the bytes 50 4B 05 06, "PK" and two
// numbers.
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr uint32_t kDirectoryEntrySignature = 0x02014B50;
inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

namespace message {
// Range and stage texts report a bad call; most of the others describe the archive. The views
// refer to string literals, which last as long as the program, so zipText can hand out their
// pointers.
inline constexpr std::string_view kAbiRange = "Invalid ZIP ABI range";
inline constexpr std::string_view kAbiStage = "Invalid ZIP ABI stage";
inline constexpr std::string_view kInternalFault = "The ZIP parser failed internally.";
inline constexpr std::string_view kEndRecordBuffer = "Invalid ZIP end-record buffer/size";
inline constexpr std::string_view kEndRecordMissing = "ZIP end record is missing or truncated";
inline constexpr std::string_view kSplitOrZip64 = "Split/ZIP64 archive is unsupported";
inline constexpr std::string_view kEndRecordGeometry = "Invalid ZIP end-record directory geometry";
inline constexpr std::string_view kPackageBounds = "ZIP directory exceeds package bounds";
// Also the answer when fewer than 46 bytes remain, as happens when the declared count is larger
// than the number of records.
inline constexpr std::string_view kDirectorySignature = "Invalid ZIP directory signature/count";
inline constexpr std::string_view kTruncatedEntry = "Truncated ZIP directory entry";
inline constexpr std::string_view kTruncatedExtra = "Truncated ZIP extra field";
inline constexpr std::string_view kZip64Extra = "ZIP64 extra field is unsupported";
inline constexpr std::string_view kTruncatedExtraPayload = "Truncated ZIP extra field payload";
inline constexpr std::string_view kUnsupportedMember = "Unsupported ZIP method/flags/disk/ZIP64";
inline constexpr std::string_view kUnsafeName = "Unsafe ZIP member name";
inline constexpr std::string_view kNameEncoding = "Invalid ZIP filename encoding";
inline constexpr std::string_view kLegacyName = "Legacy ZIP filenames require explicit decoding";
inline constexpr std::string_view kUnsafeComponent = "Unsafe ZIP path component";
inline constexpr std::string_view kDuplicateIdentity = "Duplicate ZIP member identity";
inline constexpr std::string_view kSpecialMember = "ZIP symlink or special member is unsupported";
inline constexpr std::string_view kExtentOverlapsDirectory = "ZIP member extent overlaps directory";
inline constexpr std::string_view kStoredSizeMismatch = "Stored ZIP size mismatch";
inline constexpr std::string_view kExpandedSize = "ZIP expanded size exceeds limit";
inline constexpr std::string_view kNonemptyDirectory = "Nonempty ZIP directory member";
inline constexpr std::string_view kEmptyKaraokeMember = "Empty karaoke ZIP member";
inline constexpr std::string_view kCountSizeMismatch = "ZIP directory count/size mismatch";
inline constexpr std::string_view kAmbiguousPairs = "Ambiguous MP3+G ZIP pairs";
inline constexpr std::string_view kNoPair = "ZIP has no matched MP3/CDG pair";
// The number is only wording: the limit applied is the audioLimit argument, so a caller passing
// another value makes this text wrong. The same goes for graphicsLimit below.
inline constexpr std::string_view kAudioLimit = "ZIP audio exceeds the 256 MiB playback input limit";
inline constexpr std::string_view kGraphicsLimit = "ZIP graphics exceeds the 64 MiB CDG input limit";
// The local header stages use this as well, when the header or descriptor bytes handed in are too
// short.
inline constexpr std::string_view kTruncatedDirectory = "Truncated ZIP directory";
inline constexpr std::string_view kLocalHeaderDisagrees = "ZIP local header disagrees with directory";
inline constexpr std::string_view kLocalGeometry = "ZIP local member geometry exceeds data region";
inline constexpr std::string_view kLocalExtraLimit = "ZIP local extra fields exceed metadata limit";
inline constexpr std::string_view kLocalNameDisagrees = "ZIP local filename disagrees with directory";
inline constexpr std::string_view kLocalSizesDisagree = "ZIP local sizes/CRC disagree with directory";
inline constexpr std::string_view kDescriptorLocalFields = "ZIP descriptor local fields disagree with directory";
inline constexpr std::string_view kTruncatedDescriptor = "Truncated ZIP data descriptor";
inline constexpr std::string_view kDescriptorDisagrees = "ZIP data descriptor disagrees with directory";
inline constexpr std::string_view kOverlappingMembers = "Overlapping ZIP members";
}  // namespace message

// Passes on pointer and length without copying, so text must refer to storage that outlives the
// caller's use of it.
inline RuzazidZipText zipText(std::string_view text) noexcept { return RuzazidZipText{text.data(), text.size()}; }
// The zero length is what marks success, which is why no refusal text may be empty.
inline constexpr RuzazidZipText kZipSuccess{"", 0};

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter. The
// caller must have checked that the bytes exist.
inline uint16_t readLe16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) noexcept {
    // Widening before the shift matters for the top byte: 0x80 or more shifted by 24 would not fit
    // a signed int. The bytes 50 4B 01 02 give 0x02014B50.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Walks an extra field block by block; empty when it is sound. Every ZIP64
// block is refused: this profile has no 64-bit sizes anywhere.
std::string_view checkExtraField(const uint8_t* extra, uint64_t length) noexcept;

}  // namespace zarn::core::zip
